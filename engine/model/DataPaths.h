// Lookups of data sets, fields and components by the names and paths that
// report values, templates and expressions write:
//   Field                  a field of the data set serving the current object
//   "Field name"           the same, for a field name with blanks or points
//   DataSet.Field          a data set owned by the report's owner
//   DataSet."Field.name"   the same with a quoted field name
//   Form.DataSet.Field     a data set on a form or data module of the program
//   Form.DataSet           that data set alone
// Component names are compared without regard to letter case.
#pragma once

#include <string_view>

#include "platform/system/AnsiString.h"

class TComponent;
class TDataSet;
class TkdReportHost;
class TField;

// The data set a path names, or nullptr. A component found under the path
// that is not a data set raises the invalid-cast error. Records nothing.
TDataSet* LookupDataSetByPath(std::string_view path);

// As LookupDataSetByPath; a path that names nothing is recorded as the build
// error "Non è stato trovato il kdDataset: " followed by the path.
TDataSet* FindDataSetByPath(std::string_view path);

// The form or data module of that name (letter case ignored), or nullptr:
// forms first, in the order they were created, then data modules.
TComponent* FindContainerByName(std::string_view name);

// "Container.Name": the component Name of the form or data module Container,
// or nullptr. Without a point the container name is empty.
TComponent* FindComponentByPath(std::string_view path);

// The data set and field for a name used by the object being drawn or
// prepared. A name with a point (not starting with a double quote) is a path
// (FindFieldByPath). Otherwise the data set is the platform data set of the
// data band serving the current object's band (none outside a build, or for
// a band without one; field is then left alone), and the field is the one of
// that name, or of the name between the double quotes that enclose it.
void ResolveFieldName(std::string_view name, TDataSet*& dataSet, TField*& field);

// The data set and field of a path (see the paths above). Field is always
// set (nullptr when missing); dataSet is set as far as the path names one. A
// path without a point names a field of the data set passed in. A component
// found that is no data set raises the invalid-cast error.
void FindFieldByPath(std::string_view path, TDataSet*& dataSet, TField*& field);

// Removes the double quotes that enclose s (its first and last characters,
// so a lone double quote leaves an empty text); other texts stay.
void StripQuotes(AnsiString& s);

// The number of records of a platform data set (0 while it is closed).
int RecordCount(const TDataSet& dataSet);

// The kind of the data band whose source serves an object of a band kind:
// master data (5) for the report, page, master, column and group bands,
// detail data (8), sub-detail data (11), table data (19); -1 for the
// background and objects outside every band.
int ServingDataBandKind(unsigned hostBandKind);

// Binds the report's values of kind vkDataField to their data set and field
// (start of a build pass). A data set that cannot be found, or a field its
// open data set lacks, is recorded as a build error and ends the binding.
// Sets ValueBoundToBlob when a value is bound to a blob field. Nothing after
// a recorded build error.
void BindReportValues(TkdReportHost& report);
