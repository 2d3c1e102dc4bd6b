#include "app/startup.h"
#include "settings/settings.h"
#include "ui/main/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    preferPositionableWindows(argc, argv);
    QApplication app(argc, argv);
    setUpApplication();

    Settings settings;
    Form1 form(settings);
    if (!form.Load())
        return 0;
    form.show();
    return app.exec();
}
