#pragma once
#include <memory>
#include <string>

#include "validators/common/validation_thread.h"

namespace tessaly {

class TQuickTimeParser;
class TQuickTimeRules;

// The structure probe's worker: a load parses the file with the atom model,
// its reports going to the host; a play runs every rule over the parsed tree
// in one go, so a stop or unload is taken up when the rules have finished.
// Every report is for the file as a whole (stream -1).
class TQuickTimeValidationThread final : public TValidationThread {
 public:
  TQuickTimeValidationThread();

 private:
  ~TQuickTimeValidationThread() override;

  bool ThrdLoad(const std::string& FileName) override;
  void ThrdUnload() override;
  void ThrdPlay() override;

  std::unique_ptr<TQuickTimeParser> FQuickTimeParser;
  std::unique_ptr<TQuickTimeRules> FQuickTimeRules;
};

}  // namespace tessaly
