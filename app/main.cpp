// Program entry. The start-up sequence (single instance, splash, subsystems in order)
// replaces this as the subsystems arrive; until then the program opens its main window
// and leaves cleanly when it is closed.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quvara");
    QApplication::setApplicationVersion("6.8.1 build 7279384ac");
    QApplication::setWindowIcon(QIcon(":/main/res/quvara.svg"));

    QMainWindow window;
    window.setWindowTitle("Quvara");
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
