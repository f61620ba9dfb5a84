/*
 * Loading and saving a file both go through an in-memory stream and the class's own stream
 * methods.
 */
#include "platform/graphics/Graphic.h"

void TGraphic::LoadFromFile(const AnsiString& fileName) {
  TMemoryStream ms(ReadFileBytes(fileName));
  LoadFromStream(ms);
}

void TGraphic::SaveToFile(const AnsiString& fileName) const {
  TMemoryStream ms;
  SaveToStream(ms);
  WriteFileAtomic(fileName, ms.Bytes());
}
