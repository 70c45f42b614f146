// The process entry of the executable song.
#include "shell/main_window.h"

int main() {
    AppMain();
}
