#include "install/core/setup_program.h"

#include "install/core/program_ui.h"

SetupProgram& Program() {
    static SetupProgram program;
    return program;
}

ProgramUi& Ui() {
    static ProgramUi ui;
    return ui;
}
