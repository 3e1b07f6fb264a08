// The commands of bankhaul-cli: a new command is one entry here and one function.
#include "cli/cli.h"
#include "export/midi.h"

namespace bh::cli {

namespace {

// The help text of midi spells these bounds out as literal words, which do not follow the
// constants, so the build stops when one of them changes. Change the help and this check together.
// The allowance 1u << 20 is 1048576 bytes, the help's 1 MiB: a bank of 1000 bytes may therefore
// give files of up to 256 x 1000 + 1048576 = 1304576 bytes in all. The last bound limits the
// summed length of the distinct songs to 4 times the bank's length.
static_assert(kMaxMidiPerBankByte == 256 && kMidiAllowance == 1u << 20 && kMaxSeqOverlap == 4,
              "the help of midi names the bounds of a bank's files");

// Shared by every command in the table below, where it closes each option list, so that --json
// reads the same everywhere; a new command that supports it should reuse this object. The 0 stands
// for no short letter and the null for an option that takes no value, as in the entries below. It
// has to be defined above kCommands, whose initializer copies it. The line break inside the text
// is placed by hand, as in the other options' help.
const OptionSpec kJson{"json", 0, nullptr,
                       "print one JSON document on stdout instead of lines (see\n"
                       "docs/json.md); error lines still go to stderr"};

}  // namespace

// clang-format off
const std::vector<CommandSpec> kCommands = {
    {"search", "IMAGE...", 1, -1, "list the sound banks found in ROM images",
     "Searches each ROM image for sound banks and prints one found-bank line per bank,\n"
     "  Found : $OFFSET  Ctl : $CTL-LENGTH  Tbl : $TBL-LENGTH  Table at : $OFFSET\n"
     "or \"No sound bank was found !\". Each bank is measured record by record and its\n"
     "table located where it lies in the image; \" (assumed)\" after the table's offset\n"
     "says that nothing in the image proved the place (with --json, \"tableReason\"\n"
     "says why). The byte order of each image is detected.\n"
     "With more than one image, or with a folder, every line begins with the image's\n"
     "path and \": \". The images are searched side by side; the lines of each image\n"
     "stay together, in the order the images were given. An image that cannot be read\n"
     "is reported on stderr and the others are still searched (exit status 1).",
     {{"recursive", 'r', nullptr,
       "search every file inside the folders given, and inside\n"
       "their folders, in the order of their paths; links to\n"
       "folders are not followed, and a file or folder that\n"
       "cannot be read is reported as an image that cannot be"},
      {"exact", 0, nullptr, "measure exactly and locate the tables (the default)"},
      {"fixed-lengths", 0, nullptr,
       "measure each bank by the fixed amounts of its records and\n"
       "take its table to follow the control data, as earlier\n"
       "versions did by default: three fields per line, no table\n"
       "offset; not with --exact or --sequences"},
      {"sequences", 0, nullptr,
       "list the sequence banks (\"S1\", the songs) in place of the\n"
       "sound banks, one line per bank:\n"
       "  Found : $OFFSET  Seq : $COUNT  Len : $LENGTH\n"
       "nothing on stdout and \"No sequence bank was found !\" on\n"
       "stderr when there is none; not with --exact or\n"
       "--fixed-lengths"},
      kJson},
     Search},
    {"rip", "IMAGE...", 1, -1, "write found banks as control (.ctl) and table (.tbl) files",
     "Searches each ROM image as 'search' does and writes each found bank as two\n"
     "files, IMAGE less its extension + \"[NN].ctl\" and \"[NN].tbl\" (NN: the\n"
     "found-bank line in hex), beside the image or in the folder of --out, and prints\n"
     "each file's name: the control data as measured, the table from where it was\n"
     "located. The images are ripped one after another; one that fails is reported\n"
     "on stderr and the next one is still ripped (exit status 1). Images whose files\n"
     "would have the same names in one folder are refused before anything is written.",
     {{"line", 0, "N",
       "rip only found-bank line N (0-based, as 'search' lists\n"
       "them); may be given more than once, and every image\n"
       "must have the line; default: every line",
       true},
      {"table-at", 0, "OFFSET",
       "with one --line: copy that bank's table from OFFSET\n"
       "($HEX, 0xHEX or decimal) instead of where it was\n"
       "located; its length stays the measured one, and a\n"
       "table that would run past the image is an error before\n"
       "anything is written"},
      {"out", 'o', "DIR", "write the files into the existing folder DIR"},
      {"exact", 0, nullptr, "rip the banks as 'search' lists them (the default)"},
      {"fixed-lengths", 0, nullptr,
       "rip the banks as 'search --fixed-lengths' lists them:\n"
       "the fixed amounts of control data, and the table right\n"
       "behind it; not with --exact or --sequences"},
      {"sequences", 0, nullptr,
       "rip the sequence banks that 'search --sequences'\n"
       "lists, each as one file IMAGE less its extension +\n"
       "\"[NN].sbk\", the bank as it lies in the image, in\n"
       "big-endian order; not with --exact or --fixed-lengths"},
      kJson},
     Rip},
    {"info", "CTL", 1, 1, "list the record tree of a control file's first bank",
     "Prints the records of the control file's first bank, one block of lines per\n"
     "record: the bank file, the bank, then each instrument with its sounds,\n"
     "envelopes, key maps and wave tables. With --json: the whole control file, every\n"
     "bank and record. With --json or --exact the file is read whole, and one larger\n"
     "than 8 MiB (8388608 bytes) is refused.",
     {{"exact", 0, nullptr,
       "instead, read the whole file and print its exact extent (control\n"
       "and table length), what it holds, and every offset that leads\n"
       "outside the file; with --json, the extent beside the model"},
      kJson},
     Info},
    {"extract", "CTL TBL", 2, 2, "write every sound of a bank as a sample file",
     "Writes every sound of the control file's first bank out of the table file, into\n"
     "the current folder (or the one of --out), as Sound_I_J.EXT (I: the instrument,\n"
     "J: the sound), and prints each file's name. The bytes are written as the table\n"
     "holds them unless --decode is given.",
     {{"wav", 0, nullptr, "write WAV files (the default)"},
      {"aifc", 0, nullptr, "write AIFC files"},
      {"raw", 0, nullptr, "write the table's bytes alone, with no head"},
      {"make-dirs", 0, nullptr,
       "sort the files into a folder per instrument (Inst_I, and\n"
       "Perc with --percussion) inside TBL less its extension +\n"
       "\"_Bank\""},
      {"percussion", 0, nullptr,
       "also write the sounds of the bank's percussion instrument,\n"
       "as Sound_P_J"},
      {"decode", 0, nullptr,
       "decode the sounds into playable 16-bit PCM WAV files at the\n"
       "bank's sample rate, loops included; a sound that cannot be\n"
       "decoded is passed over with a line \"Sound_I_J: reason\" on\n"
       "stderr and the exit status 1. WAV only"},
      {"out", 'o', "DIR",
       "write the files (with --make-dirs: the bank folder) into the\n"
       "existing folder DIR"},
      kJson},
     Extract},
    {"sf2",
     "CTL TBL OUT.sf2",
     3,
     3,
     "write every bank of a control file as one SoundFont",
     "Writes every bank of the control file as one SoundFont 2: bank B's instrument\n"
     "I is preset \"Inst_I\" in MIDI bank B - 1, program I - 1; its percussion\n"
     "instrument is preset \"Perc\" in bank 128 (MIDI channel 10), program B - 1. Each\n"
     "sound is one zone over its sample, decoded as 'extract --decode' decodes it.\n"
     "Levels follow the banks' player, which squares them (40 x log10 dB per level);\n"
     "keys above the sound's KeyBase + 12, which it plays no higher, get a zone of\n"
     "their own at that ceiling.\n"
     "Prints one line per preset (\"Inst_I: N zones\"); a sound left out gets a line\n"
     "\"Sound_I_J: reason\" on stderr, the file is still written and the exit status\n"
     "is 1. A control file larger than 8 MiB (8388608 bytes) is refused.",
     {{"key-per-sound", 0, nullptr,
       "put sound J of each instrument alone on key J - 1,\n"
       "with that key as its root (for banks whose sounds share\n"
       "one key)"},
      {"no-modulation", 0, nullptr,
       "leave out the instruments' vibrato and tremolo, which\n"
       "are otherwise the vibrato LFO (to pitch) and the\n"
       "modulation LFO (to volume)"},
      kJson},
     Sf2},
    {"sfz",
     "CTL TBL DIR",
     3,
     3,
     "write every instrument of a control file as an SFZ file",
     "Writes the instruments that 'sf2' would write as DIR/Inst_I.sfz and DIR/Perc.sfz\n"
     "(banks past the first in DIR/Bank_B/), over their samples as 16-bit PCM WAV\n"
     "files in DIR/samples. Prints, exits and refuses as 'sf2' does.",
     {{"key-per-sound", 0, nullptr, "as for 'sf2'"},
      {"no-modulation", 0, nullptr, "as for 'sf2' (the LFOs are amplfo and pitchlfo)"},
      kJson},
     Sfz},
    {"midi", "SBK", 1, 1, "write each song of a sequence bank as a MIDI file",
     "Writes every song K (from 1) of the sequence bank as Seq_K.mid into the\n"
     "current folder, or the folder of --out, and prints each file's name. A song\n"
     "that is a Standard MIDI File is written as it is; a compressed one becomes a\n"
     "type 1 MIDI file with the same division: a tempo track, then a track per used\n"
     "track of the song, its notes as note-on and note-off, its other events as they\n"
     "are, and its loop points as the markers \"loopStart\" and \"loopEnd\". An empty\n"
     "entry gives no file. A damaged song is passed over with a line\n"
     "\"Seq_K: reason\" on stderr, the others are written, and the exit status is 1.\n"
     "A sequence bank larger than 8 MiB (8388608 bytes) is refused, and so is a bank\n"
     "whose files together would hold more than 256 times its size and 1 MiB, or\n"
     "whose distinct songs together are more than 4 times as long as the bank (songs\n"
     "that lie over one another), before any file is written.",
     {{"out", 'o', "DIR", "write the files into the existing folder DIR"}, kJson},
     Midi},
    {"render", "IMAGE | SBK CTL TBL", 1, 3, "render each song of a sequence bank to a WAV file",
     "Plays every song K (from 1, as 'midi' numbers them) of the sequence bank SBK\n"
     "through the first bank of the control file CTL and its table file TBL, as the\n"
     "banks' own player plays them, and writes each as Seq_K.wav, 16-bit stereo PCM,\n"
     "into the current folder or the folder of --out; prints each file's name. The\n"
     "render is dry: reverb and chorus are the game's, not the bank's, and are left\n"
     "out.\n"
     "A song that loops plays its loop --loops times (fewer when the song itself says\n"
     "so) and then fades out over --fade seconds; one without loops ends when its last\n"
     "note has died away. Notes the bank cannot play (no instrument for the program,\n"
     "no sound for the key, a sound that cannot be decoded) are silent, with one line\n"
     "\"Seq_K: cause\" per cause on stderr. A song that cannot be played at all is\n"
     "passed over with a line \"Seq_K: reason\" and the exit status 1. A sequence bank\n"
     "or control file larger than 8 MiB (8388608 bytes) is refused.\n"
     "With IMAGE instead: every sequence bank of the ROM image, each played through a\n"
     "sound bank of the same image as 'search' finds it: the one whose\n"
     "instruments cover every program its songs choose, the nearest of several (or\n"
     "the one of --bank). A line says each pairing; the files are named as 'rip\n"
     "--sequences' names the bank, with \"_Seq_K.wav\" in place of \".sbk\".\n"
     "The songs render side by side, one per core; a progress line shows on a\n"
     "terminal.",
     {{"song", 0, "K", "render only song K; may be given more than once (not\nwith IMAGE)",
       true},
      {"out", 'o', "DIR", "write the files into the existing folder DIR"},
      {"loops", 0, "N", "times a looping song plays its loop before the fade\n(1 to 100; default 2)"},
      {"fade", 0, "S", "seconds the fade after the loops takes (default 8)"},
      {"rate", 0, "HZ", "the files' sample rate (8000 to 192000; default\n44100)"},
      {"no-modulation", 0, nullptr, "leave out the instruments' vibrato and tremolo"},
      {"bank", 0, "N",
       "with IMAGE: play every song through found-bank line\nN (0-based, as 'search' lists them)"},
      {"max-seconds", 0, "S",
       "refuse, before anything is written, a song that\nwould play longer than S seconds (default 3600: an\nhour)"},
      kJson},
     Render},
};
// clang-format on

}  // namespace bh::cli
