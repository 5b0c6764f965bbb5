#pragma once
// Report records checked against docs/report-schema.json (by python3's
// jsonschema): every record a test writes must be one the schema admits.

#include <string>

#include "tests/support/child_process.h"

namespace qmd::test {

// The faults of the report at `path`, one a line ("line 3: result: ..."),
// leaving its first `skip` lines (written before) unchecked; empty when
// every record is whole and valid.
inline std::string ReportFaults(const std::string& path, int skip = 0) {
  const ChildResult check = RunChild(
      {"/usr/bin/python3", QMD_CHECK_RECORDS, QMD_REPORT_SCHEMA, path, "--skip", std::to_string(skip)});
  if (check.status == 0) return {};
  return check.out + check.err + (check.out.empty() && check.err.empty() ? "the check failed" : "");
}

}  // namespace qmd::test
