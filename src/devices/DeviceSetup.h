#pragma once

class QObject;

/**
 * Registers the counter's devices (customer display, receipt scanner) with
 * DeskDevices, owned by \a parent; looks for the scanner in the background.
 */
void setUpDeskDevices(QObject *parent);
