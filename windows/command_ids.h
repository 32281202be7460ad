// Command ids of the main window's menu items, tool buttons and children.
// The menu items take the ids from idOpen on in the order of the core's
// menus, the tool buttons from idSP1 on in the order of its buttons.
#pragma once

namespace morunata::win {

enum CommandId : int {
    idOpen = 101,
    idSave,
    idExit,
    idRecord,
    idPlay,
    idStop,
    idFirst,
    idLast,
    idClear,
    idCRLF,
    idReverse,
    idTake,
    idOnce,
    idSplit,
    idConf,
    idInfo,
    idFLDR,
    idSP1 = 201,
    idSP2,
    idSP3,
    idSP4,
    idSP5,
    idSP6,
    idList = 301,
    idStatus,
};

} // namespace morunata::win
