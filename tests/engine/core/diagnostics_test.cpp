#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"

namespace {

// A handler may put another in its place while it runs (one that hears a
// single message, then hands back the one before it): the running handler
// must not be destroyed under itself, and the next message goes to the one
// put in place.
TEST(Diagnostics, AHandlerMayReplaceItselfWhileItRuns) {
  std::vector<std::string> heard;
  auto state = std::make_shared<std::string>("primo");
  TkdDiagnosticsHandler original = SetDiagnosticsHandler(
      [&heard, state](TkdDiagnosticLevel, const AnsiString& text, const AnsiString&) {
        // Puts another handler in its place, which frees this one ...
        SetDiagnosticsHandler(
            [&heard](TkdDiagnosticLevel, const AnsiString& t, const AnsiString&) { heard.push_back("dopo:" + t); });
        // ... whose captures are still in use here.
        heard.push_back(*state + ":" + text);
      });
  state.reset();
  ReportDiagnostic(TkdDiagnosticLevel::Warning, "uno", "Attenzione");
  ReportDiagnostic(TkdDiagnosticLevel::Warning, "due", "Attenzione");
  SetDiagnosticsHandler(std::move(original));
  EXPECT_EQ(heard, (std::vector<std::string>{"primo:uno", "dopo:due"}));
}

}  // namespace
