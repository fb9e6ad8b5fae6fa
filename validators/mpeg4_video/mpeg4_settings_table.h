/*
 * Ties each check number of the MPEG-4 video probe to a built-in row with its name and report
 * type. The control object hands the whole table to its base class, while the validation thread
 * looks up the type of a number each time it sends a report. A new check needs a constant, a row
 * and a larger array length, since more rows than the length do not compile. A number without a
 * row still yields a type, so a forgotten row shows up as a wrong severity and not as a failure.
 */
#pragma once
#include <array>
#include <cstdint>

#include "validators/common/check_rows.h"

namespace tessaly {

// Check numbers of the MPEG-4 video probe. Stored settings refer to them, so
// they never change.
inline constexpr std::int32_t MP4V_START_VALIDATION = 101;
inline constexpr std::int32_t MP4V_LOADING_FILE = 102;
inline constexpr std::int32_t MP4V_UNLOADING_FILE = 103;
// The four time-outs, 104 to 107, have error rows; the other numbers from 101 to 108 have
// information rows.
inline constexpr std::int32_t MP4V_LOADING_TIMEOUT = 104;
inline constexpr std::int32_t MP4V_UNLOADING_TIMEOUT = 105;
inline constexpr std::int32_t MP4V_PLAY_TIMEOUT = 106;
inline constexpr std::int32_t MP4V_STOP_TIMEOUT = 107;
inline constexpr std::int32_t MP4V_FINISH_VALIDATION = 108;
// Sent once for each corrupted-frame finding of the decoder adapter; the total goes out separately
// as 502.
inline constexpr std::int32_t MP4V_CORRUPTED_FRAME = 201;
// The numbers 202 to 207 are what SizeOrRateFindingCheck returns for size and rate findings. A
// static_assert in the validation thread pins both ends of this range, so renumbering either end
// here stops the build.
inline constexpr std::int32_t MP4V_VALID_FRAME_WIDTH = 202;
inline constexpr std::int32_t MP4V_VALID_FRAME_HEIGHT = 203;
// A change of width, height, rate or field order is a warning, whereas the three "valid" checks
// beside them are errors.
inline constexpr std::int32_t MP4V_CHANGING_FRAME_WIDTH = 204;
inline constexpr std::int32_t MP4V_CHANGING_FRAME_HEIGHT = 205;
inline constexpr std::int32_t MP4V_VALID_FRAMES_PER_SECOND = 206;
inline constexpr std::int32_t MP4V_CHANGING_FRAMES_PER_SECOND = 207;
// Lies outside the shared size and rate range: the validation thread picks it by itself for a
// field-order finding.
inline constexpr std::int32_t MP4V_CHANGING_FIELD_ORDER = 208;
// The lines from SizeAndRateInfoLines bring their own check numbers, so 401 to 403 are held to
// these exact values by the same static_assert.
inline constexpr std::int32_t MP4V_FRAME_WIDTH_INFO = 401;
inline constexpr std::int32_t MP4V_FRAME_HEIGHT_INFO = 402;
inline constexpr std::int32_t MP4V_FRAMES_PER_SECOND_INFO = 403;
// Sent only when the picture structure has a name.
inline constexpr std::int32_t MP4V_PICTURE_STRUCTURE_INFO = 404;
inline constexpr std::int32_t MP4V_FIELD_ORDER_INFO = 405;
// Left out at the end of a stream when the decoded count is not known, while 502 is sent even
// then.
inline constexpr std::int32_t MP4V_DECODED_FRAMES_COUNT = 501;
inline constexpr std::int32_t MP4V_CORRUPTED_FRAMES_COUNT = 502;
// The numbers 503 to 505 go out only for a demultiplexed stream, before its other reports from
// this probe's thread.
inline constexpr std::int32_t MP4V_STREAM_INDEX_TO_VALIDATE = 503;
inline constexpr std::int32_t MP4V_PROGRAM_ID_TO_VALIDATE = 504;
inline constexpr std::int32_t MP4V_STREAM_ID_TO_VALIDATE = 505;
// The number 506 has no constant or row here. This count is sent only for a stream that was not
// demultiplexed.
inline constexpr std::int32_t MP4V_PROCESSED_FRAMES_COUNT = 507;

// The built-in rows, in the order the control object copies them into its list.
inline constexpr std::array<TValidationSetting, 27> kMpeg4VProbeSettings = {{
    VideoCheckRow(MP4V_START_VALIDATION, "Start validation information", REPORT_INFO),
    VideoCheckRow(MP4V_LOADING_FILE, "Loading file information", REPORT_INFO),
    VideoCheckRow(MP4V_UNLOADING_FILE, "Unloading file information", REPORT_INFO),
    VideoCheckRow(MP4V_LOADING_TIMEOUT, "Loading timeout", REPORT_ERROR),
    VideoCheckRow(MP4V_UNLOADING_TIMEOUT, "Unloading timeout", REPORT_ERROR),
    VideoCheckRow(MP4V_PLAY_TIMEOUT, "Play timeout", REPORT_ERROR),
    VideoCheckRow(MP4V_STOP_TIMEOUT, "Stop timeout", REPORT_ERROR),
    VideoCheckRow(MP4V_FINISH_VALIDATION, "Finish validation information", REPORT_INFO),
    VideoCheckRow(MP4V_CORRUPTED_FRAME, "Corrupted Video Frame Number", REPORT_ERROR),
    VideoCheckRow(MP4V_VALID_FRAME_WIDTH, "Valid Video Frame Width", REPORT_ERROR),
    VideoCheckRow(MP4V_VALID_FRAME_HEIGHT, "Valid Video Frame Height", REPORT_ERROR),
    VideoCheckRow(MP4V_CHANGING_FRAME_WIDTH, "Changing Video Frame Width", REPORT_WARNING),
    VideoCheckRow(MP4V_CHANGING_FRAME_HEIGHT, "Changing Video Frame Height", REPORT_WARNING),
    VideoCheckRow(MP4V_VALID_FRAMES_PER_SECOND, "Valid Video Frames Per Second", REPORT_ERROR),
    VideoCheckRow(MP4V_CHANGING_FRAMES_PER_SECOND, "Changing Video Frames Per Second", REPORT_WARNING),
    VideoCheckRow(MP4V_CHANGING_FIELD_ORDER, "Changing Field Order", REPORT_WARNING),
    VideoCheckRow(MP4V_FRAME_WIDTH_INFO, "Video Frame Width Information", REPORT_INFO),
    VideoCheckRow(MP4V_FRAME_HEIGHT_INFO, "Video Frame Height Information", REPORT_INFO),
    VideoCheckRow(MP4V_FRAMES_PER_SECOND_INFO, "Video Frames Per Second Information", REPORT_INFO),
    VideoCheckRow(MP4V_PICTURE_STRUCTURE_INFO, "Video Frame Picture Structure Information", REPORT_INFO,
                   "Video Frames Picture Structure Information"),
    VideoCheckRow(MP4V_FIELD_ORDER_INFO, "Video Frame Top Field First Information", REPORT_INFO),
    VideoCheckRow(MP4V_DECODED_FRAMES_COUNT, "Video Decoded Frames Count Information", REPORT_INFO),
    VideoCheckRow(MP4V_CORRUPTED_FRAMES_COUNT, "Video Corrupted Frames Count Information", REPORT_INFO),
    VideoCheckRow(MP4V_STREAM_INDEX_TO_VALIDATE, "Stream Index To Validate Information", REPORT_INFO),
    VideoCheckRow(MP4V_PROGRAM_ID_TO_VALIDATE, "Program ID To Validate Information", REPORT_INFO),
    VideoCheckRow(MP4V_STREAM_ID_TO_VALIDATE, "Stream ID To Validate Information", REPORT_INFO),
    VideoCheckRow(MP4V_PROCESSED_FRAMES_COUNT, "Video Processed Frames Count Information", REPORT_INFO),
}};

// The built-in row of a check number, or nullptr.
constexpr const TValidationSetting* FindMpeg4VProbeSetting(std::int32_t id) {
  // The number is a key and not a position: 201 stands in the ninth row, at index 8.
  return FindSettingRow(kMpeg4VProbeSettings, id);
}

// The type the built-in row gives a check (Error for a number without a row).
constexpr std::int32_t Mpeg4VProbeCheckType(std::int32_t id) {
  // For example, 204 gives a warning from its row, while 506 has no row and gives REPORT_ERROR.
  return SettingRowType(kMpeg4VProbeSettings, id, REPORT_ERROR);
}

}  // namespace tessaly
