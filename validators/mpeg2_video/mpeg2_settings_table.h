/*
 * Gives each check of the probe a fixed number and a built-in row with its title and report type.
 * The numbers form groups: 1xx for the run itself, 2xx for findings (Error or Warning), 4xx for
 * stream properties and 5xx for counts, stream selection and header dumps, the last two groups
 * Info throughout. Rows stand in ascending number order, one per constant, so a new check needs a
 * constant, a row and a larger array size. The two lookups at the end also work at compile time;
 * senders use the type lookup, so a message's type follows its row.
 */
#pragma once
#include <array>
#include <cstdint>

#include "validators/common/check_rows.h"

namespace tessaly {

// Check numbers of the MPEG-2 video probe. Stored settings refer to them, so
// they never change.
inline constexpr std::int32_t MP2V_START_VALIDATION = 101;
inline constexpr std::int32_t MP2V_LOADING_FILE = 102;
inline constexpr std::int32_t MP2V_UNLOADING_FILE = 103;
// The four time-out checks, 104 to 107, have Error rows, while the start, load, unload and finish
// messages around them are Info.
inline constexpr std::int32_t MP2V_LOADING_TIMEOUT = 104;
inline constexpr std::int32_t MP2V_UNLOADING_TIMEOUT = 105;
inline constexpr std::int32_t MP2V_PLAY_TIMEOUT = 106;
inline constexpr std::int32_t MP2V_STOP_TIMEOUT = 107;
inline constexpr std::int32_t MP2V_FINISH_VALIDATION = 108;
// Sent for adapter finding kind 0, with the frame number and its time in the text.
inline constexpr std::int32_t MP2V_DECODING_CORRUPTED_FRAME = 201;
// 202 to 207 take part in a mapping from finding kinds to check numbers that lives in shared code.
// A static_assert in the validation thread pins both ends of this range, so renumbering either end
// stops the build.
inline constexpr std::int32_t MP2V_VALID_FRAME_WIDTH = 202;
inline constexpr std::int32_t MP2V_VALID_FRAME_HEIGHT = 203;
// The three changing checks, 204, 205 and 207, are Warnings, whereas the validity checks 202, 203
// and 206 are Errors.
inline constexpr std::int32_t MP2V_CHANGING_FRAME_WIDTH = 204;
inline constexpr std::int32_t MP2V_CHANGING_FRAME_HEIGHT = 205;
inline constexpr std::int32_t MP2V_VALID_FRAMES_PER_SECOND = 206;
inline constexpr std::int32_t MP2V_CHANGING_FRAMES_PER_SECOND = 207;
// Sent for adapter finding kind 8, which has its own branch in ShowFinding instead of going
// through the shared size and rate mapping. The number before it, 208, has no row.
inline constexpr std::int32_t MP2V_CHANGING_PICTURE_STRUCTURE = 209;
inline constexpr std::int32_t MP2V_INCORRECT_SLICE_COUNT = 210;
inline constexpr std::int32_t MP2V_DUPLICATE_FRAME_IN_GOP = 211;
inline constexpr std::int32_t MP2V_INVALID_GOP = 212;
inline constexpr std::int32_t MP2V_ASPECT_RATIO_FIELD = 213;
inline constexpr std::int32_t MP2V_FRAME_RATE_CODE_FIELD = 214;
// The one header field check with a Warning row; the others from 213 to 220 are Errors.
inline constexpr std::int32_t MP2V_MARKER_BIT_FIELD = 215;
inline constexpr std::int32_t MP2V_PROFILE_FIELD = 216;
inline constexpr std::int32_t MP2V_LEVEL_FIELD = 217;
inline constexpr std::int32_t MP2V_CHROMA_FORMAT_FIELD = 218;
inline constexpr std::int32_t MP2V_PICTURE_CODING_TYPE_FIELD = 219;
inline constexpr std::int32_t MP2V_PICTURE_STRUCTURE_FIELD = 220;
inline constexpr std::int32_t MP2V_DATA_AFTER_SEQUENCE_END = 221;
// 401 to 403 are the numbers the shared first-parameter lines carry, so the validation thread
// asserts these exact values at compile time.
inline constexpr std::int32_t MP2V_FRAME_WIDTH_INFO = 401;
inline constexpr std::int32_t MP2V_FRAME_HEIGHT_INFO = 402;
inline constexpr std::int32_t MP2V_FRAMES_PER_SECOND_INFO = 403;
// Sent for a first picture structure of 1, 2 or 3; another value sends nothing. Its row alone
// passes a second text, which says "Frames" where the title says "Frame".
inline constexpr std::int32_t MP2V_PICTURE_STRUCTURE_INFO = 404;
inline constexpr std::int32_t MP2V_FIELD_ORDER_INFO = 405;
// Sent at the end of a stream even when the number of decoded frames is not known.
inline constexpr std::int32_t MP2V_GOPS_COUNT = 501;
// Sent only when the decoded count is known, unlike the corrupted count 503, which does not depend
// on that.
inline constexpr std::int32_t MP2V_DECODED_FRAMES_COUNT = 502;
inline constexpr std::int32_t MP2V_CORRUPTED_FRAMES_COUNT = 503;
// 504 to 506 are sent as a stream begins, and only if it was demultiplexed.
inline constexpr std::int32_t MP2V_STREAM_INDEX_TO_VALIDATE = 504;
inline constexpr std::int32_t MP2V_PROGRAM_ID_TO_VALIDATE = 505;
inline constexpr std::int32_t MP2V_STREAM_ID_TO_VALIDATE = 506;
// Corrupted plus decoded frames, sent only for a stream that was not demultiplexed and whose
// decoded count is known. 507 has no row.
inline constexpr std::int32_t MP2V_PROCESSED_FRAMES_COUNT = 508;
// 509 to 513 carry one message per line of a header dump, so a single header gives several
// messages with the same number.
inline constexpr std::int32_t MP2V_INITIAL_SEQUENCE_HEADER = 509;
inline constexpr std::int32_t MP2V_INITIAL_SEQUENCE_EXTENSION = 510;
inline constexpr std::int32_t MP2V_INITIAL_GOP_HEADER = 511;
inline constexpr std::int32_t MP2V_INITIAL_PICTURE_HEADER = 512;
inline constexpr std::int32_t MP2V_INITIAL_PICTURE_CODING_EXTENSION = 513;

// The built-in rows, in the order the control object copies them into its list.
inline constexpr std::array<TValidationSetting, 45> kMpeg2VProbeSettings = {{
    VideoCheckRow(MP2V_START_VALIDATION, "Start validation information", REPORT_INFO),
    VideoCheckRow(MP2V_LOADING_FILE, "Loading file information", REPORT_INFO),
    VideoCheckRow(MP2V_UNLOADING_FILE, "Unloading file information", REPORT_INFO),
    VideoCheckRow(MP2V_LOADING_TIMEOUT, "Loading timeout", REPORT_ERROR),
    VideoCheckRow(MP2V_UNLOADING_TIMEOUT, "Unloading timeout", REPORT_ERROR),
    VideoCheckRow(MP2V_PLAY_TIMEOUT, "Play timeout", REPORT_ERROR),
    VideoCheckRow(MP2V_STOP_TIMEOUT, "Stop timeout", REPORT_ERROR),
    VideoCheckRow(MP2V_FINISH_VALIDATION, "Finish validation information", REPORT_INFO),
    VideoCheckRow(MP2V_DECODING_CORRUPTED_FRAME, "Decoding Corrupted Video Frame", REPORT_ERROR),
    VideoCheckRow(MP2V_VALID_FRAME_WIDTH, "Valid Video Frame Width", REPORT_ERROR),
    VideoCheckRow(MP2V_VALID_FRAME_HEIGHT, "Valid Video Frame Height", REPORT_ERROR),
    VideoCheckRow(MP2V_CHANGING_FRAME_WIDTH, "Changing Video Frame Width", REPORT_WARNING),
    VideoCheckRow(MP2V_CHANGING_FRAME_HEIGHT, "Changing Video Frame Height", REPORT_WARNING),
    VideoCheckRow(MP2V_VALID_FRAMES_PER_SECOND, "Valid Video Frames Per Second", REPORT_ERROR),
    VideoCheckRow(MP2V_CHANGING_FRAMES_PER_SECOND, "Changing Video Frames Per Second", REPORT_WARNING),
    VideoCheckRow(MP2V_CHANGING_PICTURE_STRUCTURE, "Changing Picture Structure", REPORT_WARNING),
    VideoCheckRow(MP2V_INCORRECT_SLICE_COUNT, "Incorrect Slice Count", REPORT_ERROR),
    VideoCheckRow(MP2V_DUPLICATE_FRAME_IN_GOP, "Duplicate Frame In GOP", REPORT_ERROR),
    VideoCheckRow(MP2V_INVALID_GOP, "Invalid GOP", REPORT_ERROR),
    VideoCheckRow(MP2V_ASPECT_RATIO_FIELD, "Sequence Header : Aspect Ratio Information Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_FRAME_RATE_CODE_FIELD, "Sequence Header : Frame Rate Code Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_MARKER_BIT_FIELD, "Sequence Header : Marker Bit Field Check", REPORT_WARNING),
    VideoCheckRow(MP2V_PROFILE_FIELD, "Sequence Extension : Profile Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_LEVEL_FIELD, "Sequence Extension : Level Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_CHROMA_FORMAT_FIELD, "Sequence Extension : Chroma Format Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_PICTURE_CODING_TYPE_FIELD, "Picture Header : Picture Coding Type Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_PICTURE_STRUCTURE_FIELD, "Picture Extension : Picture Structure Field Check", REPORT_ERROR),
    VideoCheckRow(MP2V_DATA_AFTER_SEQUENCE_END, "Data found after sequence_end_code", REPORT_WARNING),
    VideoCheckRow(MP2V_FRAME_WIDTH_INFO, "Video Frame Width Information", REPORT_INFO),
    VideoCheckRow(MP2V_FRAME_HEIGHT_INFO, "Video Frame Height Information", REPORT_INFO),
    VideoCheckRow(MP2V_FRAMES_PER_SECOND_INFO, "Video Frames Per Second Information", REPORT_INFO),
    VideoCheckRow(MP2V_PICTURE_STRUCTURE_INFO, "Video Frame Picture Structure Information", REPORT_INFO,
                   "Video Frames Picture Structure Information"),
    VideoCheckRow(MP2V_FIELD_ORDER_INFO, "Video Frame Field Order Information", REPORT_INFO),
    VideoCheckRow(MP2V_GOPS_COUNT, "GOPs Count Information", REPORT_INFO),
    VideoCheckRow(MP2V_DECODED_FRAMES_COUNT, "Video Decoded Frames Count Information", REPORT_INFO),
    VideoCheckRow(MP2V_CORRUPTED_FRAMES_COUNT, "Video Decoding Corrupted Frames Count Information", REPORT_INFO),
    VideoCheckRow(MP2V_STREAM_INDEX_TO_VALIDATE, "Stream Index To Validate Information", REPORT_INFO),
    VideoCheckRow(MP2V_PROGRAM_ID_TO_VALIDATE, "Program ID To Validate Information", REPORT_INFO),
    VideoCheckRow(MP2V_STREAM_ID_TO_VALIDATE, "Stream ID To Validate Information", REPORT_INFO),
    VideoCheckRow(MP2V_PROCESSED_FRAMES_COUNT, "Video Processed Frames Count Information", REPORT_INFO),
    VideoCheckRow(MP2V_INITIAL_SEQUENCE_HEADER, "Initial Sequence Header Information", REPORT_INFO),
    VideoCheckRow(MP2V_INITIAL_SEQUENCE_EXTENSION, "Initial Sequence Extension Information", REPORT_INFO),
    VideoCheckRow(MP2V_INITIAL_GOP_HEADER, "Initial GOP Header Information", REPORT_INFO),
    VideoCheckRow(MP2V_INITIAL_PICTURE_HEADER, "Initial Picture Header Information", REPORT_INFO),
    VideoCheckRow(MP2V_INITIAL_PICTURE_CODING_EXTENSION, "Initial Picture Coding Extension Information", REPORT_INFO),
}};

// The built-in row of a check number, or nullptr.
constexpr const TValidationSetting* FindMpeg2VProbeSetting(std::int32_t id) {
  // The result needs a test before use: 208 and 507 lie between listed numbers but give nullptr.
  return FindSettingRow(kMpeg2VProbeSettings, id);
}

// The type the built-in row gives a check (Error for a number without a row).
constexpr std::int32_t Mpeg2VProbeCheckType(std::int32_t id) {
  // For example, 204 gives Warning and 101 gives Info, while 208 has no row and falls back to
  // Error.
  return SettingRowType(kMpeg2VProbeSettings, id, REPORT_ERROR);
}

}  // namespace tessaly
