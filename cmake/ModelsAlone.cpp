// Linked with every object of Pelk/Models (whole archive), the core and Qt's Core, Gui, Network
// and Concurrent, nothing else: that it links at all is the check (cmake/ModelsLayer.cmake).
int main()
{
    return 0;
}
