// The one way an error reaches the user: a modal box with the stop icon and one OK button.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace bh {

using ErrorBoxFunction = std::function<void(QWidget* parent, const std::string& title,
                                            const std::string& text, const std::string& details)>;

// Every error box goes through this function; tests put their own in to capture title and text
// without a modal box that would wait for a click.
ErrorBoxFunction& ErrorBoxHook();

// details, the file the error concerns, is the box's detailed text; empty, the box has none.
void ShowErrorBox(QWidget* parent, const std::string& title, const std::string& text,
                  const std::string& details = {});

}  // namespace bh
