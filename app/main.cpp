// GARTLING [Datenbank-Verzeichnis]: the program on the terminal.
#include "app/app.h"
#include "ui/console.h"

int main(int argc, char** argv) {
    return GartlingMain(argc, argv, &console_tty);
}
