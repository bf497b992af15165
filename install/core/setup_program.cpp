/*
 * Gives the single program-wide SetupProgram, constructed on the first call.
 */
#include "install/core/setup_program.h"

SetupProgram& Program() {
    static SetupProgram program;
    return program;
}
