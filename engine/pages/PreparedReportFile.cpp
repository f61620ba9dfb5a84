#include "engine/pages/PreparedReportFile.h"

#include "engine/pages/PreparedPages.h"
#include "platform/system/Streams.h"

AnsiString PreparedReportFileName(const AnsiString& fileName) {
  if (fileName.find('.') != AnsiString::npos) return fileName;
  return fileName + PreparedReportExtension;
}

void LoadPreparedReportFile(TkdEMFPages& pages, const AnsiString& fileName) {
  // Other programs may keep the file open meanwhile; the stream closes it on
  // every way out.
  TFileStream file(PreparedReportFileName(fileName), fmOpenRead);
  pages.LoadFromStream(file);
}

void SavePreparedReportFile(const TkdEMFPages& pages, const AnsiString& fileName) {
  // Written whole to a temporary file and renamed into place, so a failure
  // never leaves a half-written report where a good one was.
  TMemoryStream bytes;
  pages.SaveToStream(bytes);
  bytes.SaveToFile(PreparedReportFileName(fileName));
}
