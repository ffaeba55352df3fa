#include "door/startup/read_drop_file.h"

#include "door/startup/drop_file_io.h"
#include "door/startup/drop_files.h"

namespace freqhaven {

void ReadDropFile(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  const DropFileReader reader = ChooseDropFileReader(s);
  s.dropFileKind = reader.kind;
  {
    StageScope stage(ctx, reader.stage);
    const DropFileBytes file = ReadDropFileBytes(s.dropFilePath);
    reader.parse(file, s);
  }
  CompleteCallerFields(ctx);
}

}  // namespace freqhaven
