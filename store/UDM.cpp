/*
 * Fixes the program folder from the requested one, or the default when that is empty; StartUp then
 * passes it with both tables to OpenProgramFolder and returns its answer.
 */
#include "store/UDM.h"

#include <QFileInfo>

namespace korvane::store {

TDM::TDM(QString AFolder, FilterLocale ALocale)
    : cds_mens(ALocale), cds_anexos(ALocale), FRequestedFolder(std::move(AFolder)) {}

bool TDM::ExtrairDiretorio() {
    FFolder = ProgramFolder(FRequestedFolder.isEmpty() ? DefaultProgramFolder() : FRequestedFolder);
    return true;
}

void TDM::CriarDiretorio(const QString& S) {
    if (!QFileInfo(dire() + S).isDir()) CreateDirectoryFullAccess(dire() + S);
}

bool TDM::StartUp() {
    ExtrairDiretorio();
    return OpenProgramFolder(FFolder, cds_mens, cds_anexos);
}

}  // namespace korvane::store
