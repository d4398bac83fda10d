/* Keeps the Wine desktop of a test run alive: it attaches to the desktop and
   then waits until Wine is stopped. Started once by wine-run.sh with no
   inherited output, so the desktop's process never holds the output of a
   test that happened to start it. */
#include <windows.h>

int main(void)
{
  GetDesktopWindow();
  Sleep(INFINITE);
  return 0;
}
