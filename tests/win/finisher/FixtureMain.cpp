// Body of the small executables whose resources the icon scan is tested on; only their
// resources matter, they are never run.
int main()
{
    return 0;
}
