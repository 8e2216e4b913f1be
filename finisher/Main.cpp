#include <windows.h>

// Emboss's entry. Finding and updating the exported executables is not built yet.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
