#include <QApplication>

#include "main/identity.h"
#include "main/main_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bh::SetUpApplicationIdentity();
    bh::TMainF MainF;
    MainF.show();
    app.exec();
    // Closing the window is the only way out, and it is no failure.
    return 0;
}
