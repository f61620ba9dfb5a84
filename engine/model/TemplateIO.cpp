#include "engine/model/TemplateIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "engine/model/Band.h"
#include "engine/model/DataPaths.h"
#include "engine/model/DataSources.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineState.h"
#include "engine/model/ObjectFactory.h"
#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"
#include "engine/core/Values.h"
#include "engine/model/View.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"

namespace {

// The counted form appeared with this version; older lists are legacy.
constexpr uint8_t FirstCountedListVersion = 26;

// Legacy form: lines ended by CR, the list by NUL or the end of the stream.
// Bytes are taken in blocks; what was read past the NUL is given back.
void ReadLegacyList(TStream& stream, TStringList& list) {
  AnsiString line;
  char block[512];
  for (;;) {
    const int64_t got = stream.Read(block, sizeof block);
    if (got <= 0) break;
    int64_t i = 0;
    while (i < got) {
      int64_t j = i;
      while (j < got && block[j] != '\r' && block[j] != '\0') ++j;
      line.append(block + i, size_t(j - i));
      if (j == got) break;
      if (block[j] == '\r') {
        list.Add(line);
        line.clear();
        i = j + 1;
        continue;
      }
      // NUL: the list ends here.
      stream.Seek(j + 1 - got, soCurrent);
      if (!line.empty()) list.Add(line);
      return;
    }
  }
  if (!line.empty()) list.Add(line);
}

// Counted form. A stream that ends where the count would be holds no list (a
// template cut there loads as far as it goes); but a list that the stream
// ends inside is damaged: read on, two bytes would give 65535 lines made of
// nothing. A stored length above the writer's limit is read whole, so the
// reader stays in step with the stream.
void ReadCountedList(TStream& stream, TStringList& list) {
  if (stream.Remaining() <= 0) return;
  uint16_t count = 0;
  if (!stream.ReadPlain(count)) throw EReadError(TemplateMessages::ListCut);
  AnsiString line;
  for (int n = 0; n < count; ++n) {
    uint16_t length = 0;
    if (!stream.ReadPlain(length) || length > stream.Remaining())
      throw EReadError(TemplateMessages::ListCut);
    line.assign(length, '\0');
    if (length) stream.ReadBuffer(line.data(), length);
    list.Add(line);
  }
}

bool IsEnterableFolder(const AnsiString& folder) {
  struct stat st;
  const std::string fs = AnsiToFileSystem(folder);
  return ::stat(fs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(fs.c_str(), X_OK) == 0;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

void WriteInt32(TStream& stream, int32_t v) { stream.WriteValue(v); }

}  // namespace

// ---------------------------------------------------------------------------
// String forms

void ReadStringList(TStream& stream, TStringList& list) {
  list.Clear();
  if (Engine().LoadedVersion >= FirstCountedListVersion)
    ReadCountedList(stream, list);
  else
    ReadLegacyList(stream, list);
}

void WriteStringList(TStream& stream, const TStringList& list) {
  const int count = list.Count();
  if (count > MaxStringListLines) throw EWriteError(FormatMessage(TemplateMessages::TooManyLines, IntToStr(count)));
  stream.WriteValue(uint16_t(count));
  for (int i = 0; i < count; ++i) {
    const AnsiString& line = list.Strings(i);
    const uint16_t length = uint16_t(std::min<size_t>(line.size(), MaxStringListLineBytes));
    stream.WriteValue(length);
    if (length) stream.WriteBuffer(line.data(), length);
  }
}

AnsiString ReadFirstLine(TStream& stream) {
  TStringList lines;
  ReadStringList(stream, lines);
  return lines.Count() > 0 ? lines.Strings(0) : AnsiString();
}

void WriteOneLine(TStream& stream, std::string_view line) {
  stream.WriteValue(uint16_t(1));
  const uint16_t length = uint16_t(std::min<size_t>(line.size(), MaxStringListLineBytes));
  stream.WriteValue(length);
  if (length) stream.WriteBuffer(line.data(), length);
}

AnsiString ReadShortStringPlain(TStream& stream) {
  uint8_t length = 0;
  stream.ReadPlain(length);
  AnsiString s(length, '\0');
  const int64_t got = length ? stream.Read(s.data(), length) : 0;
  s.resize(size_t(std::max<int64_t>(got, 0)));
  return s;
}

// ---------------------------------------------------------------------------
// Texts and folder rules

AnsiString ReportDisplayName(const TkdReportHost& report) {
  return report.Owner() ? report.Owner()->Name() + "." + report.Name() : report.Name();
}

AnsiString WrongFolderMessage(const AnsiString& reportName, const AnsiString& reportDir) {
  return "Si \xE8" " tentato di caricare il report \"" + reportName + "\" da una cartella non valida.\r\n" +
         "E' possibile caricare il report solo dalla cartella:  \"" + reportDir + "\"";
}

AnsiString MissingFileMessage(const AnsiString& reportName, const AnsiString& fileName) {
  return "Si \xE8" " tentato di caricare da disco il report '" + reportName + "'. \r\n" + "Ma il file '" + fileName +
         "' \xE8" " inesistente";
}

AnsiString ResolveTemplateFileName(const TkdReportHost& report, const AnsiString& fileName) {
  AnsiString name = fileName;
  // A point anywhere, folder part included, counts as an extension.
  if (name.find('.') == AnsiString::npos) name += ".kdf";

  if (!report.ReportDir.empty()) {
    const AnsiString dir = IncludeTrailingPathDelimiter(report.ReportDir);
    AnsiString folder = ExtractFilePath(name);
    folder = IncludeTrailingPathDelimiter(folder.empty() ? report.ReportDir : folder);
    // Only the letters a-z change case; paths are compared as written.
    if (UpperCase(folder) != UpperCase(dir)) throw Exception(WrongFolderMessage(ReportDisplayName(report), report.ReportDir));
    // The file system tells letter case apart: the file is opened under the
    // folder as ReportDir spells it.
    name = dir + ExtractFileName(name);
  }
  if (FileExists(name)) return name;

  // Not found as given: the program's folder, or PathFromExe (taken from the
  // program's folder when relative) when that folder can be entered.
  AnsiString base = Application().ExeFolder();
  if (!report.PathFromExe.empty()) {
    const AnsiString dir = IsAbsolutePath(report.PathFromExe) ? report.PathFromExe : base + report.PathFromExe;
    if (IsEnterableFolder(dir)) base = IncludeTrailingPathDelimiter(dir);
  }
  const AnsiString candidate = IsAbsolutePath(name) ? name : base + name;
  if (FileExists(candidate)) return candidate;
  throw Exception(MissingFileMessage(ReportDisplayName(report), name));
}

// ---------------------------------------------------------------------------
// Data-source block

void ReadDataSourceBlock(TkdReportHost& report, TStream& stream) {
  const uint8_t version = Engine().LoadedVersion;
  int32_t count = 0;
  stream.ReadPlain(count);
  for (int32_t n = 0; n < count; ++n) {
    uint8_t kind = 0;
    // A block cut short ends with the stream: no entry is made of nothing.
    if (!stream.ReadPlain(kind)) break;
    std::unique_ptr<TkdDataset> source;
    if (kind == 0) {
      source = std::make_unique<TkdDataset>();
    } else {
      const AnsiString path = ReadShortStringPlain(stream);
      uint8_t filtered = 0;
      AnsiString filter;
      if (version >= 27) {
        stream.ReadPlain(filtered);
        filter = ReadShortStringPlain(stream);
      }
      if (auto* dataSet = dynamic_cast<TDataSet*>(FindComponentByPath(path))) {
        auto db = std::make_unique<TkdDBDataSet>();
        db->SetDataSet(dataSet);
        if (version >= 27) {
          db->Filtered = filtered == 1;
          db->Filter = filter;
        }
        source = std::move(db);
      } else {
        ReportDiagnostic(TkdDiagnosticLevel::Warning, TemplateMessages::DataSetNotFound + path,
                         TemplateMessages::WarningCaption);
      }
    }
    const AnsiString name = ReadShortStringPlain(stream);
    uint8_t rangeBegin = rbFirst, rangeEnd = reLast;
    uint16_t reserved = 0;
    int32_t rangeEndCount = 0;
    stream.ReadPlain(rangeBegin);
    stream.ReadPlain(rangeEnd);
    stream.ReadPlain(reserved);
    stream.ReadPlain(rangeEndCount);
    if (!source) continue;
    // An invalid name raises the platform's error to the caller; the source
    // is freed on the way.
    source->SetName(name);
    source->RangeBegin = TRangeBegin(rangeBegin);
    source->RangeEnd = TRangeEnd(rangeEnd);
    source->RangeEndCount = rangeEndCount;
    // A source already listed under that name stays; the new one is dropped.
    const AnsiString listedName = source->Name();
    if (report.DataSources->IndexOf(listedName) < 0) report.DataSources->AddObject(listedName, std::move(source));
  }
}

void WriteDataSourceBlock(const TkdReportHost& report, TStream& stream) {
  const TkdDataSourceList& sources = *report.DataSources;
  WriteInt32(stream, sources.Count());
  for (int i = 0; i < sources.Count(); ++i) {
    const auto* source = dynamic_cast<const TkdDataset*>(sources.Objects(i));
    const auto* db = dynamic_cast<const TkdDBDataSet*>(source);
    stream.WriteValue(uint8_t(db ? 1 : 0));
    if (db) {
      // "Owner.DataSet"; a source without a data set gets an empty path,
      // which the reader reports as not found.
      AnsiString path;
      if (const TDataSet* dataSet = db->DataSet()) {
        path = dataSet->Owner() ? dataSet->Owner()->Name() : AnsiString();
        path += "." + dataSet->Name();
      }
      WriteShortString(stream, path);
      stream.WriteValue(uint8_t(db->Filtered ? 1 : 0));
      WriteShortString(stream, db->Filter);
    }
    WriteShortString(stream, source ? source->Name() : sources.Strings(i));
    stream.WriteValue(uint8_t(source ? source->RangeBegin : rbFirst));
    stream.WriteValue(uint8_t(source ? source->RangeEnd : reLast));
    stream.WriteValue(uint16_t(0));
    WriteInt32(stream, source ? source->RangeEndCount : 0);
  }
}

void CheckOldTemplateDataBands(const TkdReportHost& report) {
  const TkdPages& pages = *report.TemplatePages();
  for (int p = 0; p < pages.Count(); ++p) {
    const TkdPage& page = *pages.Pages(p);
    for (int i = 0; i < page.ObjectCount(); ++i) {
      const TkdView& view = *page.Object(i);
      if (view.ObjectKind != okBand || !IsDataBandKind(view.BandKind())) continue;
      const AnsiString& name = view.FormatText;
      TComponent* found = report.Owner() ? report.Owner()->FindComponent(name) : nullptr;
      if (!found) found = FindContainerByName(name);
      if (found) {
        if (!dynamic_cast<TkdDataset*>(found)) throw EInvalidCast(SysMessages::InvalidCast);
        continue;
      }
      ReportDiagnostic(TkdDiagnosticLevel::Warning, TemplateMessages::DataSetNotFound + name,
                       TemplateMessages::WarningCaption);
    }
  }
}

void CheckPageIndexesWritable(const TkdPages& pages) {
  for (int p = 256; p < pages.Count(); ++p)
    if (pages.Pages(p)->ObjectCount() > 0)
      throw EWriteError(FormatMessage(TemplateMessages::PageIndexTooLarge, IntToStr(p + 1)));
}

// ---------------------------------------------------------------------------
// Page records

void TkdPage::LoadFromStream(TStream& stream) {
  const uint8_t version = Engine().LoadedVersion;
  uint16_t reserved = 0;
  stream.ReadPlain(PaperSize);
  stream.ReadPlain(PaperWidth);
  stream.ReadPlain(PaperHeight);
  stream.ReadPlain(Margins.Left);
  stream.ReadPlain(Margins.Top);
  stream.ReadPlain(Margins.Right);
  stream.ReadPlain(Margins.Bottom);
  stream.ReadPlain(Orientation);
  stream.ReadPlain(PageHeaderOnFirst);
  stream.ReadPlain(PageFooterOnLast);
  stream.ReadPlain(RepeatTableHeader);
  stream.ReadPlain(ContinuePrevPage);
  if (version <= 28) stream.ReadPlain(reserved);
  stream.ReadPlain(ColumnCount);
  stream.ReadPlain(ColumnGap);
  if (version >= 25) {
    stream.ReadPlain(ScaleX);
    stream.ReadPlain(ScaleY);
  }
  // A damaged template may hold any value here; the build works page edges,
  // column widths and column positions out of them.
  PaperWidth = ClampLayoutCoord(PaperWidth);
  PaperHeight = ClampLayoutCoord(PaperHeight);
  Margins.Left = ClampLayoutCoord(Margins.Left);
  Margins.Top = ClampLayoutCoord(Margins.Top);
  Margins.Right = ClampLayoutCoord(Margins.Right);
  Margins.Bottom = ClampLayoutCoord(Margins.Bottom);
  ColumnGap = ClampLayoutCoord(ColumnGap);
  ChangePaper(PaperSize, PaperWidth, PaperHeight, Orientation);
}

void TkdPage::SaveToStream(TStream& stream) const {
  WriteInt32(stream, PaperSize);
  WriteInt32(stream, PaperWidth);
  WriteInt32(stream, PaperHeight);
  WriteInt32(stream, Margins.Left);
  WriteInt32(stream, Margins.Top);
  WriteInt32(stream, Margins.Right);
  WriteInt32(stream, Margins.Bottom);
  stream.WriteValue(Orientation);
  stream.WriteValue(PageHeaderOnFirst);
  stream.WriteValue(PageFooterOnLast);
  stream.WriteValue(RepeatTableHeader);
  stream.WriteValue(ContinuePrevPage);
  WriteInt32(stream, ColumnCount);
  WriteInt32(stream, ColumnGap);
  WriteInt32(stream, ScaleX);
  WriteInt32(stream, ScaleY);
}

// ---------------------------------------------------------------------------
// Template body

void TkdPages::LoadFromStream(TStream& stream) {
  const uint8_t version = Engine().LoadedVersion;
  Clear();
  uint16_t reserved = 0;
  if (version <= 28) stream.ReadPlain(reserved);
  if (Report) {
    stream.ReadPlain(Report->DoublePass);
    if (version >= 23) {
      stream.ReadPlain(Report->InterleavePages);
      stream.ReadPlain(Report->InterleavedPageNumbers);
    } else {
      Report->InterleavePages = 0;
      Report->InterleavedPageNumbers = 0;
    }
  }
  TStringList scratch;
  if (version <= 28) ReadStringList(stream, scratch);

  const int64_t size = stream.Size();
  while (stream.Position() < size) {
    uint8_t tag = 0;
    if (!stream.ReadPlain(tag)) break;
    if (tag == TemplateTagPage) {
      Add()->LoadFromStream(stream);
      continue;
    }
    if (tag == TemplateTagValues) {
      if (!Report) throw EReadError(FormatMessage(TemplateMessages::InvalidTag, IntToStr(tag)));
      // Each values record replaces what an earlier one read.
      Report->Values->ReadValues(stream);
      ReadStringList(stream, *Report->Data);
      continue;
    }
    if (tag > TemplateTagAddIn) break;  // the body ends here; the rest is ignored
    if (tag > okSubReport && tag < TemplateTagAddIn)
      throw EReadError(FormatMessage(TemplateMessages::InvalidTag, IntToStr(tag)));

    AnsiString className;
    if (tag == TemplateTagAddIn) {
      ReadStringList(stream, scratch);
      if (scratch.Count() == 0) throw EReadError(TemplateMessages::MissingAddInClass);
      className = scratch.Strings(0);
    }
    uint8_t pageIndex = 0;
    stream.ReadPlain(pageIndex);
    // Checked before the object exists: a record for a page not read makes
    // nothing.
    if (pageIndex >= Count()) throw EReadError(FormatMessage(TemplateMessages::InvalidPageIndex, IntToStr(pageIndex)));
    std::unique_ptr<TkdView> view = CreateObjectByKind(tag, className);
    if (!view) throw EReadError(FormatMessage(TemplateMessages::InvalidTag, IntToStr(tag)));
    Pages(pageIndex)->Objects.Add(std::move(view))->LoadFromStream(stream);
  }
}

void TkdPages::SaveToStream(TStream& stream) const {
  CheckPageIndexesWritable(*this);
  const int16_t doublePass = Report ? Report->DoublePass : 0;
  const int16_t interleavePages = Report ? Report->InterleavePages : 0;
  const int16_t interleavedNumbers = Report ? Report->InterleavedPageNumbers : 0;
  stream.WriteValue(doublePass);
  stream.WriteValue(interleavePages);
  stream.WriteValue(interleavedNumbers);
  for (int p = 0; p < Count(); ++p) {
    stream.WriteValue(uint8_t(TemplateTagPage));
    Pages(p)->SaveToStream(stream);
  }
  for (int p = 0; p < Count(); ++p) {
    const TkdPage& page = *Pages(p);
    for (int i = 0; i < page.ObjectCount(); ++i) {
      TkdView& view = *page.Object(i);
      stream.WriteValue(view.ObjectKind);
      if (view.ObjectKind == okAddIn) WriteOneLine(stream, AddInClassName(view));
      stream.WriteValue(uint8_t(p));
      view.SaveToStream(stream);
    }
  }
  stream.WriteValue(uint8_t(TemplateTagValues));
  if (Report) {
    Report->Values->WriteValues(stream);
    WriteStringList(stream, *Report->Data);
  } else {
    WriteInt32(stream, 0);
    stream.WriteValue(uint16_t(0));
  }
}
