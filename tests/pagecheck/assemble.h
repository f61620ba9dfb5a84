// A described template made into a report in code, as an application's form
// would hold it: the report and the client data sets on one form, a data
// source per described source, template pages with their bands and objects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component/Report.h"
#include "model.h"
#include "platform/system/Component.h"

namespace pagecheck {

// Where a text key comes from.
struct TextRef {
  int page = -1, band = -1, text = -1;
  int line = 0;  // 1-based line of a text of several lines, else 0
};

// The key of every text of a description ("t12", "t12.3"), numbered in
// page, band and object order.
std::map<std::string, TextRef> TextKeys(const Desc& d);
std::string KeyOf(int number, int line);

struct Assembly {
  // Declared before the report: the report goes first.
  std::unique_ptr<TComponent> form;
  std::unique_ptr<TkdReport> report;
};

std::unique_ptr<Assembly> Assemble(const Desc& d);

// Records of a source's table (its own, or those of the source it shares a
// table with) that a run shows, given the Id the master stands on.
std::vector<SourceDesc::Record> RunOf(const Desc& d, int source, int masterId);
// The source whose table a source runs over, for the field names.
const SourceDesc& TableOf(const Desc& d, int source);
// The page's master data band, or -1.
int MasterBand(const PageDesc& p);

}  // namespace pagecheck
