// A run-wide state over a list written by the test, for running single passes.
#pragma once

#include <string>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vecthelp::testing {

struct RunFixture {
  explicit RunFixture(const std::string& list_bytes, const std::string& excluded = "")
      : console(-1), run(console) {
    run.InputName = dir.File("list.txt");
    run.OutputName = dir.File("help.src");
    WriteFileBytes(run.InputName, list_bytes);
    WriteFileBytes(run.OutputName, "");
    run.ExcludedCategories = String255(excluded);
    run.Topics = std::make_unique<TopicList>();
    run.Boundaries = std::make_unique<BoundaryList>();
  }
  std::string Keys() const {
    std::string out;
    for (int i = 0; i < run.Topics->ItemCount(); ++i) {
      const TopicRecord& r = *run.Topics->RecordAt(i);
      if (i) out += " ";
      out += std::string(r.Key.View()) + "@" + std::to_string(r.Start);
      if (r.OwnerKey.length) out += "<" + std::string(r.OwnerKey.View());
    }
    return out;
  }
  std::string Boundaries() const {
    std::string out;
    for (int i = 0; i < run.Boundaries->ItemCount(); ++i)
      out += (i ? "," : "") + std::to_string(run.Boundaries->PositionAt(i));
    return out;
  }
  std::string Help() const { return ReadFileBytes(run.OutputName); }

  TempDir dir;
  Console console;
  RunState run;
};

}  // namespace vecthelp::testing
