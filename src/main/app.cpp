#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "common/error.h"
#include "main/error_box.h"
#include "main/main_form.h"
#include "main/process.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bh::SetUpWindowProcess();
    bh::TMainF MainF;
    // QApplication has taken its own options out of argv; what is left names the files.
    std::vector<std::string> args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
    MainF.show();
    const std::string problem = MainF.OpenFromCommandLine(args);
    if (!problem.empty()) {
        bh::ShowErrorBox(&MainF,
                         bh::ErrorBoxTitle(QCoreApplication::applicationFilePath().toStdString()),
                         problem + ".");
    }
    app.exec();
    // Closing the window is the only way out, and it is no failure.
    return 0;
}
