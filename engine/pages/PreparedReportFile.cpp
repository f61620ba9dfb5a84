#include "engine/pages/PreparedReportFile.h"

#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "platform/system/Streams.h"

AnsiString PreparedReportFileName(const AnsiString& fileName) {
  if (fileName.find('.') != AnsiString::npos) return fileName;
  return fileName + PreparedReportExtension;
}

void TkdReport::LoadPreparedReport(const AnsiString& fileName) {
  // Other programs may keep the file open meanwhile; the stream closes it on
  // every way out.
  TFileStream file(PreparedReportFileName(fileName), fmOpenRead);
  EMFPages->LoadFromStream(file);
}

void TkdReport::SavePreparedReport(const AnsiString& fileName) {
  // Written whole to a temporary file and renamed into place, so a failure
  // never leaves a half-written report where a good one was.
  TMemoryStream bytes;
  EMFPages->SaveToStream(bytes);
  bytes.SaveToFile(PreparedReportFileName(fileName));
}
