/*
 * Turns a Desc into a report held on a form: a client data set per source that owns its table, a
 * data source per described source with its range, filter or master link, and template pages whose
 * band objects stack down from y 40 and whose text objects print lines of the form "key=value".
 * KeyOf and TextKeys number texts in the same page, band and object order that Assemble uses, so a
 * text read back from a built page leads to its description. RunOf and MasterBand work out, from
 * the Desc alone, which records a source's run should show.
 */
#include "assemble.h"

#include <algorithm>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/DataSources.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/model/SubReportView.h"
#include "platform/data/ClientDataSet.h"

namespace pagecheck {

// KeyOf(12, 0) gives "t12" and KeyOf(12, 3) gives "t12.3"; any line of zero or less gives the bare
// key.
std::string KeyOf(int number, int line) {
  std::string key = "t" + std::to_string(number);
  if (line > 0) key += "." + std::to_string(line);
  return key;
}

std::map<std::string, TextRef> TextKeys(const Desc& d) {
  std::map<std::string, TextRef> keys;
  int n = 0;
  for (size_t p = 0; p < d.pages.size(); ++p)
    for (size_t b = 0; b < d.pages[p].bands.size(); ++b)
      for (size_t t = 0; t < d.pages[p].bands[b].texts.size(); ++t) {
        ++n;
        const TextDesc& text = d.pages[p].bands[b].texts[t];
        if (text.kind == TextKind::Lines) {
          for (int l = 1; l <= text.lines; ++l) keys[KeyOf(n, l)] = {int(p), int(b), int(t), l};
        } else {
          keys[KeyOf(n, 0)] = {int(p), int(b), int(t), 0};
        }
      }
  return keys;
}

// Only one step is followed: when sources[2].table is 0, the result is sources[0], whatever
// sources[0].table holds.
const SourceDesc& TableOf(const Desc& d, int source) {
  const SourceDesc& s = d.sources[size_t(source)];
  return s.table >= 0 ? d.sources[size_t(s.table)] : s;
}

// Records keep their table order. A detail keeps only the records whose key equals masterId.
// Counted compares against the records kept so far, while FromCurrent and ToCurrent compare the
// 1-based position in the whole table: with current 3 over five records, FromCurrent keeps
// positions 3 to 5 and ToCurrent keeps 1 to 3. Filtered keeps values below filterBelow.
std::vector<SourceDesc::Record> RunOf(const Desc& d, int source, int masterId) {
  const SourceDesc& s = d.sources[size_t(source)];
  const std::vector<SourceDesc::Record>& all = TableOf(d, source).records;
  std::vector<SourceDesc::Record> run;
  for (size_t i = 0; i < all.size(); ++i) {
    const SourceDesc::Record& r = all[i];
    if (s.master >= 0 && r.key != masterId) continue;
    switch (s.range) {
      case RangeKind::All: break;
      case RangeKind::Counted:
        if (int(run.size()) >= s.count) continue;
        break;
      case RangeKind::FromCurrent:
        if (int(i) + 1 < s.current) continue;
        break;
      case RangeKind::ToCurrent:
        if (int(i) + 1 > s.current) continue;
        break;
      case RangeKind::Filtered:
        if (r.val >= s.filterBelow) continue;
        break;
    }
    run.push_back(r);
  }
  return run;
}

int MasterBand(const PageDesc& p) {
  for (size_t b = 0; b < p.bands.size(); ++b)
    if (p.bands[b].kind == bkMasterData && p.bands[b].source >= 0) return int(b);
  return -1;
}

namespace {

// Level 0 is the outermost group. With three levels, level 0 gives "[AGrp] div 4", level 1 gives
// "[AGrp] div 2" and level 2 gives "[AGrp]". Groups therefore nest when Grp values are sorted.
std::string GroupCondition(const std::string& field, int level, int levels) {
  const int shift = levels - 1 - level;
  return shift == 0 ? "[" + field + "]" : "[" + field + "] div " + std::to_string(1 << shift);
}

}  // namespace

std::unique_ptr<Assembly> Assemble(const Desc& d) {
  auto a = std::make_unique<Assembly>();
  a->form = std::make_unique<TComponent>();
  a->form->SetName("Modulo");
  a->report = std::make_unique<TkdReport>(a->form.get());
  TkdReport& report = *a->report;
  Engine().CurrentReport = &report;
  report.ShowProgress = false;

  // Data: one client data set per table, one data source per described source.
  std::vector<TClientDataSet*> tables(d.sources.size(), nullptr);
  for (size_t i = 0; i < d.sources.size(); ++i) {
    const SourceDesc& s = d.sources[i];
    if (s.table >= 0) continue;
    auto* data = new TClientDataSet(a->form.get());
    // Field names start with the source's own name, so source A has AId, AVal, AGrp, AKey and
    // ANote. The data set is named DA, the name the master filter refers to.
    data->SetName("D" + s.name);
    data->FieldDefs().Add(s.name + "Id", ftInteger);
    data->FieldDefs().Add(s.name + "Val", ftInteger);
    data->FieldDefs().Add(s.name + "Grp", ftInteger);
    data->FieldDefs().Add(s.name + "Key", ftInteger);
    data->FieldDefs().Add(s.name + "Note", ftString, 20);
    data->CreateDataSet();
    for (const auto& r : s.records) {
      data->Append();
      data->FieldByName(s.name + "Id")->SetAsInteger(r.id);
      data->FieldByName(s.name + "Val")->SetAsInteger(r.val);
      data->FieldByName(s.name + "Grp")->SetAsInteger(r.grp);
      data->FieldByName(s.name + "Key")->SetAsInteger(r.key);
      // Note holds the Id as text, so a Note text shows the same number as a Record text.
      data->FieldByName(s.name + "Note")->SetAsString(std::to_string(r.id));
      data->Post();
    }
    // A range starting or ending at the current record follows the cursor, so it is put on the
    // 1-based current, clamped into the table: current 9 with five records lands on record 5.
    data->First();
    if ((s.range == RangeKind::FromCurrent || s.range == RangeKind::ToCurrent) && !s.records.empty())
      data->SetRecNo(std::clamp(s.current, 1, int(s.records.size())));
    tables[i] = data;
  }
  for (size_t i = 0; i < d.sources.size(); ++i) {
    const SourceDesc& s = d.sources[i];
    auto held = std::make_unique<TkdDBDataSet>();
    held->SetName(s.name);
    // A source sharing a table runs over the data set of the source it names.
    held->SetDataSet(tables[size_t(s.table >= 0 ? s.table : int(i))]);
    const std::string field = TableOf(d, int(i)).name;
    switch (s.range) {
      case RangeKind::All: break;
      case RangeKind::Counted:
        held->RangeEnd = reCount;
        held->RangeEndCount = s.count;
        break;
      case RangeKind::FromCurrent: held->RangeBegin = rbCurrent; break;
      case RangeKind::ToCurrent: held->RangeEnd = reCurrent; break;
      case RangeKind::Filtered:
        held->Filter = "[" + field + "Val] < " + std::to_string(s.filterBelow);
        held->Filtered = true;
        break;
    }
    // The detail's Key is compared with the current Id of the master's data set, for example
    // "[BKey] = [DA.AId]".
    if (s.master >= 0) {
      const std::string master = TableOf(d, s.master).name;
      held->Filter = "[" + field + "Key] = [D" + master + "." + master + "Id]";
      held->Filtered = true;
    }
    report.DataSources->AddObject(s.name, std::move(held));
  }

  // Pages.
  int number = 0;
  for (size_t p = 0; p < d.pages.size(); ++p) {
    const PageDesc& pd = d.pages[p];
    // Page 0 already exists in a new report; any further page is added.
    TkdPage& page = p == 0 ? *report.Pages->Pages(0) : *report.Pages->Add();
    page.ChangePaper(pd.paper, 0, 0, uint8_t(pd.orientation));
    page.ColumnCount = pd.columns;
    page.ColumnGap = pd.columnGap;
    page.Margins.Right = pd.marginRight;
    page.PageHeaderOnFirst = pd.headerOnFirst ? -1 : 0;
    page.PageFooterOnLast = pd.footerOnLast ? -1 : 0;
    page.ContinuePrevPage = pd.continuePrev ? -1 : 0;
    // The master table's name is the field prefix for group conditions and for texts in bands
    // without a source of their own; it is empty when the page has no master band.
    const int masterBand = MasterBand(pd);
    const std::string master = masterBand >= 0 ? TableOf(d, pd.bands[size_t(masterBand)].source).name : "";
    int groups = 0;
    for (const BandDesc& b : pd.bands) groups += b.kind == bkGroupHeader;
    // Bands sit 4 units apart: heights 30 and 50 give tops 40 and 74, and the next band starts at
    // 128.
    int top = 40;
    for (const BandDesc& b : pd.bands) {
      auto* band = page.Objects.Add(std::make_unique<TkdBandView>(&report));
      band->BorderLines = uint16_t(b.kind);
      band->Options = b.options;
      // The table kinds are taken as one contiguous range. They keep their left and width, have
      // zero top and height, and never move top down.
      if (b.kind >= bkTableHeader && b.kind <= bkTableFooter) {
        band->Left = b.tableLeft;
        band->Width = b.tableWidth;
        band->Top = 0;
        band->Height = 0;
      } else {
        band->Top = top;
        band->Height = b.height;
      }
      if (b.source >= 0) band->FormatText = d.sources[size_t(b.source)].name;
      if (b.kind == bkGroupHeader && !master.empty())
        band->FormatText = GroupCondition(master + "Grp", b.groupLevel, groups);
      // The field names the band's records are read by.
      std::string own = master;
      if (b.source >= 0) own = TableOf(d, b.source).name;
      for (const TextDesc& t : b.texts) {
        ++number;
        std::string field = own;
        // A table data cell reads the fields of the last table data band on the page that has a
        // source.
        if (t.cell == bkTableData)
          for (const BandDesc& tb : pd.bands)
            if (tb.kind == bkTableData && tb.source >= 0) field = TableOf(d, tb.source).name;
        auto* memo = page.Objects.Add(std::make_unique<TkdMemoView>(&report));
        // The object is named by its key, and each line begins with "key=" so a printed text can
        // be split back into key and value.
        memo->Name = KeyOf(number, 0);
        memo->Left = t.left;
        memo->Top = top + t.top;
        memo->Width = t.width;
        memo->Height = t.height;
        memo->BorderLines = t.frame;
        memo->BorderWidth = t.frameWidth;
        memo->Alignment = t.align | (t.rotated ? maRotated : 0);
        if (t.stretch) memo->Options |= moStretch;
        const std::string key = KeyOf(number, 0);
        // Lines texts print the record Id only in a band with its own source or in a table cell;
        // otherwise each line is the constant 0.
        const bool data = !field.empty() && (b.source >= 0 || t.cell == bkTableData || t.cell == bkTableHeader);
        switch (t.kind) {
          case TextKind::Record: memo->Lines.Add(key + "=[" + field + "Id]"); break;
          case TextKind::Note: memo->Lines.Add(key + "=[" + field + "Note]"); break;
          case TextKind::Lines:
            for (int l = 1; l <= t.lines; ++l)
              memo->Lines.Add(KeyOf(number, l) + "=" + (data ? "[" + field + "Id]" : std::string("0")));
            break;
          case TextKind::Sum:
            // Without a master band the sum is the constant 0; with master A it reads
            // "t5=[SUM([AVal])]".
            memo->Lines.Add(master.empty() ? key + "=0" : key + "=[SUM([" + master + "Val])]");
            break;
          case TextKind::Count: memo->Lines.Add(key + "=[COUNT()]"); break;
          case TextKind::Marker: memo->Lines.Add(key + "=0"); break;
          case TextKind::PageNo: memo->Lines.Add(key + "=[PAGE#]"); break;
          case TextKind::TotalPages: memo->Lines.Add(key + "=[TOTALPAGES]"); break;
          case TextKind::LineNo: memo->Lines.Add(key + "=[LINE#]"); break;
          case TextKind::LineThrough: memo->Lines.Add(key + "=[LINETHROUGH#]"); break;
        }
      }
      for (const SubDesc& s : b.subs) {
        auto* sub = page.Objects.Add(std::make_unique<TkdSubReportView>(&report));
        sub->SubPage = s.page;
        // The rows go at the column's left plus the object's x, so a row at
        // the sub-report page's left margin lands one margin right of the
        // object: the object stands that much left of its slot, as a user
        // lines the rows up under what they belong to.
        sub->Left = s.left - kMarginLeft;
        sub->Top = top + s.top;
        sub->Width = 100;
        sub->Height = 20;
      }
      if (!(b.kind >= bkTableHeader && b.kind <= bkTableFooter)) top += b.height + 4;
    }
  }
  return a;
}

}  // namespace pagecheck
