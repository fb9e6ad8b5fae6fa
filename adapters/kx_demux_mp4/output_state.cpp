/*
 * Builds the bufstream records of the output adapters and ends them: the state behind a record is
 * closed and deleted by finish or release, whichever comes first, while the record itself lives
 * until release.
 */
#include "adapters/kx_demux_mp4/output_state.h"

#include <new>

#include "adapters/kx_demux_mp4/output_streams.h"

namespace tessaly::demux {

void FinishSlot(bufstream* bs, std::int32_t abort) { close_output_bufstream(bs, abort == 0); }

void ReleaseSlot(bufstream* bs) {
  if (bs == nullptr) return;
  if (bs->state != nullptr) FinishSlot(bs, 0);
  delete bs;
}

bufstream* NewRecord(TOutputState* state, const TRecordSlots& slots) {
  auto* bs = new (std::nothrow) bufstream{};
  if (bs == nullptr) {
    delete state;
    return nullptr;
  }
  bs->space_left = slots.spaceLeft;
  bs->reserve = slots.reserve;
  bs->commit = slots.commit;
  bs->write_bytes = slots.writeBytes;
  bs->chunk_size = slots.chunkSize;
  bs->control = slots.control;
  bs->split = slots.split;
  bs->finish = FinishSlot;
  bs->release = ReleaseSlot;
  bs->value0 = 0;
  bs->value1 = 0;
  bs->value2 = 1;
  bs->value3 = 0;
  bs->state = state;
  return bs;
}

bool close_output_bufstream(bufstream* bs, bool keep) {
  if (bs == nullptr || bs->state == nullptr) return true;
  auto* state = static_cast<TOutputState*>(bs->state);
  // Detached before Close runs, so a second finish, or a release after finish, finds no state and
  // neither closes nor deletes it again.
  bs->state = nullptr;
  bool ok = false;
  try {
    ok = state->Close(keep);
  } catch (...) {
    ok = false;
  }
  delete state;
  return ok;
}

}  // namespace tessaly::demux
