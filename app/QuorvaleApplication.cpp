/*
 * Only forwards Argc and Argv to QApplication and adds no behaviour of its own.
 */
#include "QuorvaleApplication.h"

TQuorvaleApplication::TQuorvaleApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv) {}
