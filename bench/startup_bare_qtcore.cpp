// The least a Qt program does: an application object, made and ended. The
// startup bench's floor for a program built on QtCore.
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
