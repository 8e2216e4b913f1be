#include <windows.h>

// Portico's entry. Start-up, the window and the web view are not built yet.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
