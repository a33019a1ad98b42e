/*
 * Holds the registered devices without owning them; destroying the registered object withdraws it,
 * and a shared do-nothing instance then answers.
 */
#include "DeskDevices.h"

namespace
{
DeskDevices *g_current = nullptr;
}

DeskDevices::~DeskDevices()
{
    if (g_current == this)
        g_current = nullptr;
}

DeskDevices *DeskDevices::current()
{
    static DeskDevices none;
    return g_current ? g_current : &none;
}

void DeskDevices::setCurrent(DeskDevices *devices)
{
    g_current = devices;
}
