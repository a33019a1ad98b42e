#include "QuavikApplication.h"
#include "StartUp.h"

int main(int argc, char **argv)
{
    QuavikApplication app(argc, argv);
    return runQuavik(app);
}
