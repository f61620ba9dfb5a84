#include "platform/printers/Printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "platform/graphics/PainterDevice.h"
#include "platform/system/DeviceOutput.h"
#include "platform/system/FileBeside.h"

namespace {

struct PaperRow {
  int code;
  int width, length;  // tenths of a millimetre, portrait
  QPageSize::PageSizeId id;
};

// Windows paper codes with their sizes and the matching Qt page size; the
// transverse papers (fed turned) share the id of their upright paper.
constexpr PaperRow kPapers[] = {
    {1, 2159, 2794, QPageSize::Letter},          {2, 2159, 2794, QPageSize::LetterSmall},
    {3, 2794, 4318, QPageSize::Tabloid},         {4, 4318, 2794, QPageSize::Ledger},
    {5, 2159, 3556, QPageSize::Legal},           {6, 1397, 2159, QPageSize::Statement},
    {7, 1842, 2667, QPageSize::Executive},       {8, 2970, 4200, QPageSize::A3},
    {9, 2100, 2970, QPageSize::A4},              {10, 2100, 2970, QPageSize::A4Small},
    {11, 1480, 2100, QPageSize::A5},             {12, 2500, 3540, QPageSize::JisB4},
    {13, 1820, 2570, QPageSize::JisB5},          {14, 2159, 3302, QPageSize::Folio},
    {15, 2150, 2750, QPageSize::Quarto},         {16, 2540, 3556, QPageSize::Imperial10x14},
    {17, 2794, 4318, QPageSize::Tabloid},        {18, 2159, 2794, QPageSize::Note},
    {19, 984, 2254, QPageSize::Envelope9},       {20, 1048, 2413, QPageSize::Comm10E},
    {21, 1143, 2635, QPageSize::Envelope11},     {22, 1207, 2794, QPageSize::Envelope12},
    {23, 1270, 2921, QPageSize::Envelope14},     {24, 4318, 5588, QPageSize::AnsiC},
    {25, 5588, 8636, QPageSize::AnsiD},          {26, 8636, 11176, QPageSize::AnsiE},
    {27, 1100, 2200, QPageSize::DLE},            {28, 1620, 2290, QPageSize::C5E},
    {29, 3240, 4580, QPageSize::EnvelopeC3},     {30, 2290, 3240, QPageSize::EnvelopeC4},
    {31, 1140, 1620, QPageSize::EnvelopeC6},     {32, 1140, 2290, QPageSize::EnvelopeC65},
    {33, 2500, 3530, QPageSize::EnvelopeB4},     {34, 1760, 2500, QPageSize::EnvelopeB5},
    {35, 1760, 1250, QPageSize::EnvelopeB6},     {36, 1100, 2300, QPageSize::EnvelopeItalian},
    {37, 984, 1905, QPageSize::EnvelopeMonarch}, {38, 920, 1651, QPageSize::EnvelopePersonal},
    {39, 3778, 2794, QPageSize::FanFoldUS},      {40, 2159, 3048, QPageSize::FanFoldGerman},
    {41, 2159, 3302, QPageSize::FanFoldGermanLegal}, {42, 2500, 3530, QPageSize::B4},
    {43, 1000, 1480, QPageSize::Postcard},       {44, 2286, 2794, QPageSize::Imperial9x11},
    {45, 2540, 2794, QPageSize::Imperial10x11},  {46, 3810, 2794, QPageSize::Imperial15x11},
    {47, 2200, 2200, QPageSize::EnvelopeInvite}, {50, 2355, 3048, QPageSize::LetterExtra},
    {51, 2355, 3810, QPageSize::LegalExtra},     {52, 2969, 4572, QPageSize::TabloidExtra},
    {53, 2354, 3223, QPageSize::A4Extra},        {54, 2101, 2794, QPageSize::Letter},
    {55, 2100, 2970, QPageSize::A4},             {56, 2355, 3048, QPageSize::LetterExtra},
    {57, 2270, 3560, QPageSize::SuperA},         {58, 3050, 4870, QPageSize::SuperB},
    {59, 2159, 3223, QPageSize::LetterPlus},     {60, 2100, 3300, QPageSize::A4Plus},
    {61, 1480, 2100, QPageSize::A5},             {62, 1820, 2570, QPageSize::JisB5},
    {63, 3220, 4450, QPageSize::A3Extra},        {64, 1740, 2350, QPageSize::A5Extra},
    {65, 2010, 2760, QPageSize::B5Extra},        {66, 4200, 5940, QPageSize::A2},
    {67, 2970, 4200, QPageSize::A3},             {68, 3220, 4450, QPageSize::A3Extra},
};

const PaperRow* FindPaper(int code) {
  for (const PaperRow& r : kPapers)
    if (r.code == code) return &r;
  return nullptr;
}

bool SameSize(QSizeF mm, int widthTenths, int lengthTenths) {
  return std::fabs(mm.width() * 10 - widthTenths) <= 10 && std::fabs(mm.height() * 10 - lengthTenths) <= 10;
}

// The page size of a paper: Qt's own when it is the same paper, otherwise
// (Qt names a few papers with other sizes) the exact size as a custom one.
QPageSize PageSizeOf(const PaperRow& r) {
  QPageSize q(r.id);
  if (SameSize(q.size(QPageSize::Millimeter), r.width, r.length)) return q;
  return QPageSize(QSizeF(r.width / 10.0, r.length / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// The Windows code of a page size: the paper with the same Qt id and size,
// else the first paper of the same size; DMPAPER_USER when none is.
int16_t CodeOf(const QPageSize& ps) {
  QSizeF mm = ps.size(QPageSize::Millimeter);
  if (ps.id() != QPageSize::Custom)
    for (const PaperRow& r : kPapers)
      if (r.id == ps.id() && SameSize(mm, r.width, r.length)) return int16_t(r.code);
  for (const PaperRow& r : kPapers)
    if (SameSize(mm, r.width, r.length)) return int16_t(r.code);
  return DMPAPER_USER;
}

}  // namespace

bool WindowsPaperSize(int code, int& widthTenths, int& lengthTenths) {
  const PaperRow* r = FindPaper(code);
  if (!r) return false;
  widthTenths = r->width;
  lengthTenths = r->length;
  return true;
}

// A job whose output is a pipe or a device: the document is written into a
// file of its own, which can be read back and checked, and is copied into
// the output when the job ends. Reading a pipe back would wait for ever for
// data that never comes, and a device gives back something else.
struct TDeviceOutput {
  QString target;  // the output the user chose
  int fd = -1;     // that output, open for writing
  std::unique_ptr<QTemporaryFile> document;

  ~TDeviceOutput() {
    if (fd >= 0) ::close(fd);
  }
};

// A job whose output is a file: the document is written into a file of its
// own beside it, and renamed over it once it is known whole. Qt's PDF writer
// would cut the file the moment the job starts, so that a job given up or
// failed would leave the user neither the earlier file nor a new one.
struct TFileOutput {
  QString target;        // the output the user chose
  std::string replaced;  // the file the document goes to (links followed)
  std::string document;  // the file it is written into; empty once renamed
  int fd = -1;           // that file, open
  bool exists = false;   // whether replaced was there when the job started,
  struct stat was {};    // and then its owner and permissions

  ~TFileOutput() {
    if (fd >= 0) ::close(fd);
    if (!document.empty()) ::unlink(document.c_str());
  }

  // Gives the document the owner and permissions of the file it replaces,
  // flushes it to the disk and renames it over that file. False when any
  // step fails: the document is then removed, and the file left as it was.
  bool PutInPlace() {
    bool ok = !exists || GiveOwnerAndMode(fd, was) == 0;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(std::exchange(fd, -1)) == 0 && ok;
    if (!ok || ::rename(document.c_str(), replaced.c_str()) != 0) return false;
    document.clear();
    return true;
  }
};

namespace {

// Qt's PDF writer does not report a failed write (a full disk, a device that
// refuses data): a document that was written whole ends with its end-of-file
// marker, and one that was cut short does not.
bool PdfWrittenWhole(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 size = file.size();
  if (size < 5 || !file.seek(std::max<qint64>(size - 64, 0))) return false;
  return file.readAll().contains("%%EOF");
}

// Whether the open descriptor fd is the file that path names.
bool SameFile(int fd, const char* path) {
  struct stat opened {}, named {};
  return fd >= 0 && ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// A half-written or given-up document is no use to anyone; only a file the
// job made goes, never a device it wrote to.
void RemoveOutputFile(const QString& fileName) {
  if (QFileInfo(fileName).isFile()) QFile::remove(fileName);
}

}  // namespace

TPrinter::TPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setPageSize(QPageSize(QPageSize::A4));
  printer_->setPageOrientation(QPageLayout::Portrait);
}

TPrinter::~TPrinter() {
  if (printing_) {
    try {
      Abort();
    } catch (...) {
    }
  }
  ReleaseOpenedOutput();
}

void TPrinter::KeepOpenedOutput(int fd) {
  ReleaseOpenedOutput();
  openedOutput_ = fd;
}

void TPrinter::ReleaseOpenedOutput() {
  if (openedOutput_ >= 0) ::close(std::exchange(openedOutput_, -1));
}

QPrinter& TPrinter::QtPrinter() { return *printer_; }

const TStringList& TPrinter::Printers() {
  printers_.Clear();
  for (const QString& n : QPrinterInfo::availablePrinterNames()) printers_.Add(FromQString(n));
  return printers_;
}

bool TPrinter::HasPrinter() {
  if (!outputFile_.empty()) return true;
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void TPrinter::CheckPrinter() {
  if (!HasPrinter()) throw EPrinter(PrinterMessages::NoPrinter);
}

void TPrinter::CheckNotPrinting() {
  if (printing_) throw EPrinter(PrinterMessages::Printing);
}

int TPrinter::PrinterIndex() {
  if (!outputFile_.empty()) return -1;
  const TStringList& list = Printers();
  AnsiString name = FromQString(printer_->printerName());
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == name) return i;
  return -1;
}

void TPrinter::SetPrinterIndex(int index) {
  CheckNotPrinting();
  if (index == -1) {
    QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty()) printer_->setPrinterName(def);
    return;
  }
  const TStringList& list = Printers();
  if (index < 0 || index >= list.Count()) throw EPrinter(PrinterMessages::IndexOutOfRange);
  printer_->setPrinterName(ToQString(list[index]));
}

TDeviceMode TPrinter::DeviceMode() {
  TDeviceMode m;
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES;
  QPageLayout layout = printer_->pageLayout();
  m.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  QPageSize ps = layout.pageSize();
  QSizeF mm = ps.size(QPageSize::Millimeter);
  m.dmPaperWidth = int16_t(std::lround(mm.width() * 10));
  m.dmPaperLength = int16_t(std::lround(mm.height() * 10));
  m.dmPaperSize = CodeOf(ps);
  m.dmCopies = int16_t(printer_->copyCount());
  return m;
}

void TPrinter::SetDeviceMode(const TDeviceMode& m) {
  QPageSize size = printer_->pageLayout().pageSize();
  bool custom = false;
  if (m.dmFields & DM_PAPERSIZE) {
    const PaperRow* r = m.dmPaperSize == DMPAPER_USER ? nullptr : FindPaper(m.dmPaperSize);
    if (r)
      size = PageSizeOf(*r);
    else
      custom = true;
  } else if (m.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
    custom = true;
  }
  if (custom && (m.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH))) {
    QSizeF cur = size.size(QPageSize::Millimeter);
    double w = (m.dmFields & DM_PAPERWIDTH) && m.dmPaperWidth > 0 ? m.dmPaperWidth / 10.0 : cur.width();
    double l = (m.dmFields & DM_PAPERLENGTH) && m.dmPaperLength > 0 ? m.dmPaperLength / 10.0 : cur.height();
    size = QPageSize(QSizeF(w, l), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  }
  printer_->setPageSize(size);
  if (m.dmFields & DM_ORIENTATION)
    printer_->setPageOrientation(m.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
  // The copy count is the job's, fixed while it prints: only a change is applied.
  if ((m.dmFields & DM_COPIES) && m.dmCopies > 0 && m.dmCopies != printer_->copyCount())
    printer_->setCopyCount(m.dmCopies);
}

void TPrinter::GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDeviceMode& mode) {
  CheckPrinter();
  device = outputFile_.empty() ? FromQString(printer_->printerName()) : AnsiString("PDF");
  driver.clear();
  port = outputFile_;
  mode = DeviceMode();
}

void TPrinter::SetPrinter(const AnsiString& device, const AnsiString& driver, const AnsiString& port,
                          const TDeviceMode* mode) {
  CheckPrinter();
  if (mode) {
    SetDeviceMode(*mode);
  } else {
    TDeviceMode def;
    def.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    SetDeviceMode(def);
  }
}

void TPrinter::SetOutputFileName(const AnsiString& fileName) {
  CheckNotPrinting();
  ReleaseOpenedOutput();
  outputFile_ = fileName;
  if (fileName.empty()) {
    printer_->setOutputFileName(QString());
    printer_->setOutputFormat(QPrinter::NativeFormat);
    printer_->setFullPage(false);
  } else {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(AnsiToFileSystem(fileName)));
    // A file has no unprintable margin: the page starts at the paper's corner.
    printer_->setFullPage(true);
  }
}

void TPrinter::AdoptQtPrinterSetup() {
  CheckNotPrinting();
  ReleaseOpenedOutput();
  const QString file = printer_->outputFormat() == QPrinter::PdfFormat ? printer_->outputFileName() : QString();
  if (file.isEmpty()) {
    SetOutputFileName(AnsiString());
  } else {
    outputFile_ = FileSystemToAnsi(file.toStdString());
    printer_->setFullPage(true);
  }
  printer_->setCopyCount(1);
}

TCanvas& TPrinter::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TCanvas>();
    canvas_->Font().SetPixelsPerInch(printer_->resolution());
  }
  return *canvas_;
}

void TPrinter::BeginDoc() {
  CheckNotPrinting();
  CheckPrinter();
  auto tooBig = std::make_unique<TSignalHold>(SIGXFSZ);
  aborted_ = false;
  printer_->setDocName(ToQString(title_));
  const AnsiString target = outputFile_.empty() ? FromQString(printer_->printerName()) : outputFile_;
  if (!outputFile_.empty() && IsDeviceOutput(QFile::encodeName(printer_->outputFileName()).constData())) {
    BeginDeviceOutput();
    if (!deviceOutput_) throw EPrinter(FormatMessage(PrinterMessages::CannotStart, target));
  } else if (!outputFile_.empty()) {
    BeginFileOutput();
  }
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    EndDeviceOutput();
    EndFileOutput();
    throw EPrinter(FormatMessage(PrinterMessages::CannotStart, target));
  }
  AttachDevice();
  printing_ = true;
  pageNumber_ = 1;
  tooBig_ = std::move(tooBig);
}

void TPrinter::AttachDevice() {
  const int res = printer_->resolution();
  const QPageLayout layout = printer_->pageLayout();
  const QRect paint = layout.paintRectPixels(res);
  const QRect full = layout.fullRectPixels(res);
  if (canvas_) canvas_->SetHandle(nullptr);
  device_.reset();  // gives the painter's state back before the next device takes it
  device_ = std::make_unique<TPainterDevice>(painter_.get(), TSize(paint.width(), paint.height()), res, res);
  device_->SetPhysicalSize(TSize(full.width(), full.height()));
  device_->SetPhysicalOffset(TPoint(paint.left() - full.left(), paint.top() - full.top()));
  Canvas().SetHandle(device_.get());
  canvas_->Font().SetPixelsPerInch(res);
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter(PrinterMessages::NotPrinting);
  if (!printer_->newPage()) throw EPrinter(PrinterMessages::NewPageFailed);
  ++pageNumber_;
  // The sheet may be of another paper or orientation than the last.
  AttachDevice();
}

bool TPrinter::CanChangePaperWhilePrinting() {
  // Qt's PDF engine, which its Linux printing is built on, starts each page
  // on the page layout in force; other engines keep the first one.
  QPaintEngine* engine = printer_->paintEngine();
  return engine && engine->type() == QPaintEngine::Pdf;
}

void TPrinter::EndPainting() {
  if (canvas_) canvas_->SetHandle(nullptr);
  device_.reset();
  if (painter_) {
    if (painter_->isActive()) painter_->end();
    painter_.reset();
  }
}

void TPrinter::BeginDeviceOutput() {
  auto out = std::make_unique<TDeviceOutput>();
  out->target = printer_->outputFileName();
  const QByteArray target = QFile::encodeName(out->target);
  if (SameFile(openedOutput_, target.constData())) out->fd = std::exchange(openedOutput_, -1);
  else out->fd = OpenDeviceForWriting(target.constData());
  if (out->fd < 0) return;
  out->document = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vorta-print-XXXXXX.pdf"));
  if (!out->document->open()) return;
  printer_->setOutputFileName(out->document->fileName());
  deviceOutput_ = std::move(out);
}

std::unique_ptr<TDeviceOutput> TPrinter::EndDeviceOutput() {
  if (deviceOutput_) printer_->setOutputFileName(deviceOutput_->target);
  return std::move(deviceOutput_);
}

void TPrinter::BeginFileOutput() {
  auto out = std::make_unique<TFileOutput>();
  out->target = printer_->outputFileName();
  if (!FollowSymbolicLinks(QFile::encodeName(out->target).toStdString(), out->replaced)) return;
  out->exists = ::stat(out->replaced.c_str(), &out->was) == 0;
  // A file the user may not write is left to the writer, which refuses it,
  // and one with other names (hard links) is written where it is, as a
  // rename would part it from them. So is a file in a folder that takes no
  // new file, which the user may still write.
  if (out->exists &&
      (!S_ISREG(out->was.st_mode) || out->was.st_nlink > 1 || ::access(out->replaced.c_str(), W_OK) != 0))
    return;
  out->fd = CreateFileBeside(out->replaced, out->exists, out->document);
  if (out->fd < 0) return;
  printer_->setOutputFileName(QFile::decodeName(out->document.c_str()));
  fileOutput_ = std::move(out);
}

std::unique_ptr<TFileOutput> TPrinter::EndFileOutput() {
  if (fileOutput_) printer_->setOutputFileName(fileOutput_->target);
  return std::move(fileOutput_);
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter(PrinterMessages::NotPrinting);
  // Let go once the document is finished and in place, whichever way out.
  const std::unique_ptr<TSignalHold> tooBig = std::move(tooBig_);
  EndPainting();
  printing_ = false;
  pageNumber_ = 0;
  if (std::unique_ptr<TDeviceOutput> device = EndDeviceOutput()) {
    // The pipe or device is judged by its writes, the document made aside
    // by what was written into it.
    const bool sent =
        PdfWrittenWhole(device->document->fileName()) && CopyToDevice(device->document->handle(), device->fd) == 0;
    const int fd = std::exchange(device->fd, -1);
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (!sent || !closed) throw EPrinter(FormatMessage(PrinterMessages::CannotFinish, outputFile_));
    return;
  }
  if (std::unique_ptr<TFileOutput> file = EndFileOutput()) {
    // A document that is not whole never replaces the file: going, it takes
    // only itself away.
    if (!PdfWrittenWhole(QFile::decodeName(file->document.c_str())) || !file->PutInPlace())
      throw EPrinter(FormatMessage(PrinterMessages::CannotFinish, outputFile_));
    return;
  }
  if (!outputFile_.empty() && !PdfWrittenWhole(printer_->outputFileName())) {
    RemoveOutputFile(printer_->outputFileName());
    throw EPrinter(FormatMessage(PrinterMessages::CannotFinish, outputFile_));
  }
}

void TPrinter::Abort() {
  if (!printing_) throw EPrinter(PrinterMessages::NotPrinting);
  const std::unique_ptr<TSignalHold> tooBig = std::move(tooBig_);
  printer_->abort();
  EndPainting();
  // A pipe or device gets nothing, and a file gets nothing either: the
  // document made aside goes. Only a file the job wrote directly is removed.
  const bool device = EndDeviceOutput() != nullptr;
  const bool aside = EndFileOutput() != nullptr;
  if (!device && !aside && !outputFile_.empty()) RemoveOutputFile(printer_->outputFileName());
  printing_ = false;
  aborted_ = true;
  pageNumber_ = 0;
}

int TPrinter::PixelsPerInchX() {
  CheckPrinter();
  return printer_->resolution();
}

int TPrinter::PixelsPerInchY() {
  CheckPrinter();
  return printer_->resolution();
}

int TPrinter::PageWidth() {
  CheckPrinter();
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

int TPrinter::PageHeight() {
  CheckPrinter();
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

int TPrinter::PhysicalWidth() {
  CheckPrinter();
  return printer_->pageLayout().fullRectPixels(printer_->resolution()).width();
}

int TPrinter::PhysicalHeight() {
  CheckPrinter();
  return printer_->pageLayout().fullRectPixels(printer_->resolution()).height();
}

int TPrinter::PhysicalOffsetX() {
  CheckPrinter();
  int res = printer_->resolution();
  return printer_->pageLayout().paintRectPixels(res).left() - printer_->pageLayout().fullRectPixels(res).left();
}

int TPrinter::PhysicalOffsetY() {
  CheckPrinter();
  int res = printer_->resolution();
  return printer_->pageLayout().paintRectPixels(res).top() - printer_->pageLayout().fullRectPixels(res).top();
}

TPrinter& Printer() {
  static TPrinter printer;
  return printer;
}
