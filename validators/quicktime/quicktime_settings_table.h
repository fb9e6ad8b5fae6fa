/*
 * Gives each check of the QuickTime structure probe its number and its built-in row. The rules
 * name a check by its constant; TQuickTimeRules::Check proves at compile time that the number has
 * a row and takes the report type from it. Row derives an entry's flags from its number, so
 * exceptions live in Row and TypeFixed and not in the table. The probe's control object is given
 * the whole table in its constructor. A new check needs an unused number, a row and a larger array
 * length: with too few rows the array would end in default ones.
 */
#pragma once
#include <array>
#include <cstdint>

#include "atoms/check_numbers.h"
#include "atoms/module_kinds.h"
#include "plugin_framework/validation_settings.h"
#include "validators/common/probe_control.h"

namespace tessaly {

// Check numbers of the MP4/QuickTime structure probe beside those of the atom
// readers and the parser (atoms/check_numbers.h) and the control object's
// lines of the run (validators/common/probe_control.h). Stored settings refer to
// them, so they never change; 217, 705, 868 and 869 are not used.

// Presence of atoms.
inline constexpr std::int32_t QT_CO64_ENTRIES_ABSENCE = 600;
inline constexpr std::int32_t QT_CO64_ZERO_ENTRIES_PRESENCE = 601;
// Sent when the top level has no moov, no cmov and no moof and does not begin with styp. A media
// segment of moof and mdat alone therefore passes.
inline constexpr std::int32_t QT_MOOV_OR_CMOV_ABSENCE = 602;
// Sent after all children of the moov have been looked at, so the place of mvhd among them does
// not matter. The track rules still run without it, but a track with no edit entries then ends in
// 897, as its samples cannot be put in the movie's time scale.
inline constexpr std::int32_t QT_MVHD_ABSENCE = 603;
// A media time scale of 0 also removes the divisor for the samples duration, so a track without
// edit entries gets 897 beside this finding.
inline constexpr std::int32_t QT_MDHD_TIME_SCALE_CHECK = 604;
// Not sent for fragmented files, nor when the stts total is 0 too; in a plain file a duration of 0
// with an stts total of 3000 is sent.
inline constexpr std::int32_t QT_MDHD_DURATION_CHECK = 605;
// The media header, hdlr and sample table rules start from minf, so an mdia that gets this finding
// cannot get 607 or 612 as well.
inline constexpr std::int32_t QT_MINF_ABSENCE = 606;
// Concerns the hdlr inside minf, not the one in mdia: sent just for unfragmented files that the
// caller marks as QuickTime. Its row is a Warning.
inline constexpr std::int32_t QT_HDLR_ABSENCE = 607;
// A trak without tkhd also stays out of the track ID counts, so it cannot take part in a 729
// finding, and its duration is not compared.
inline constexpr std::int32_t QT_TKHD_ABSENCE = 608;
// A trak with a tkhd but neither mdia nor edit entries gets this finding and 897.
inline constexpr std::int32_t QT_MDIA_ABSENCE = 609;
// A Warning, and waived for an initialisation segment: mvex present, no samples in the movie's
// tables and no moof.
inline constexpr std::int32_t QT_MDAT_ABSENCE = 610;
// This finding ends the run: ValidateMainQTAtom returns E_FAIL straight after it, so neither the
// mvhd fields nor any moof, sidx or mfra are checked. 603 can still come before it.
inline constexpr std::int32_t QT_TRAK_ABSENCE = 611;
// Any one of vmhd, smhd, hmhd, gmhd, nmhd or sthd in minf is enough; the rule does not compare it
// with the kind of track.
inline constexpr std::int32_t QT_MEDIA_HEADER_ABSENCE = 612;
// In the format these tables are children of stbl, so 613 to 618 belong to the sample table rules.
// All six rows are Errors but 615.
inline constexpr std::int32_t QT_STSD_ABSENCE = 613;
inline constexpr std::int32_t QT_STTS_ABSENCE = 614;
// The format lets a track leave stss out, which means that every sample is a sync sample; the row
// grades the absence a Warning.
inline constexpr std::int32_t QT_STSS_ABSENCE = 615;
inline constexpr std::int32_t QT_STSC_ABSENCE = 616;
inline constexpr std::int32_t QT_STSZ_ABSENCE = 617;
// One number serves both tables, because a track stores its chunk offsets in either stco (32 bits)
// or co64 (64 bits).
inline constexpr std::int32_t QT_STCO_CO64_ABSENCE = 618;

// Field rules of the movie, track, media and sample tables.
inline constexpr std::int32_t QT_MVHD_TIME_SCALE_CHECK = 700;
// Waived for fragmented files, unlike 700, which is sent for a time scale of 0 in any file.
inline constexpr std::int32_t QT_MVHD_DURATION_CHECK = 701;
// Compares with the number of trak atoms plus one, not with the highest ID: three tracks with IDs
// 1, 2 and 4 and NextTrackID 5 are reported, since 4 is expected. The row makes it an Info.
inline constexpr std::int32_t QT_MVHD_NEXT_TRACK_ID_CHECK = 702;
inline constexpr std::int32_t QT_STCO_ENTRIES_ABSENCE = 703;
inline constexpr std::int32_t QT_STCO_ZERO_CHUNK_OFFSET_ENTRIES_PRESENCE = 704;
inline constexpr std::int32_t QT_STSC_ENTRIES_ABSENCE = 706;
// Chunks are numbered from 1 in stsc, and each entry holds until the next entry's first chunk, so
// these numbers have to rise for the table to make sense.
inline constexpr std::int32_t QT_STSC_FIRST_CHUNK_CHECK = 707;
inline constexpr std::int32_t QT_STSC_SAMPLES_PER_CHUNK_CHECK = 708;
// Sample description IDs count from 1 and point into stsd, so 0 names no entry, nor does a number
// above the stsd entry count.
inline constexpr std::int32_t QT_STSC_SAMPLE_DESCRIPTION_ID_CHECK = 709;
inline constexpr std::int32_t QT_STSD_ENTRIES_ABSENCE = 710;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_DATA_FORMAT_PRESENCE = 711;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_WIDTH_CHECK = 712;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_HEIGHT_CHECK = 713;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_DATA_FORMAT_PRESENCE = 714;
// Channels, sample size and sample rate are Warnings, where the data format of the same
// descriptor, 714, is an Error.
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_CHECK = 715;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_CHECK = 716;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_SAMPLE_RATE_CHECK = 717;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_PRESENCE = 718;
// Time scale over frame duration gives the frame rate of a timecode track: 30000 over 1001 is
// about 29.97. A zero in either leaves no usable rate. All four timecode checks, 718 to 721, are
// Errors.
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_TIME_SCALE_CHECK = 719;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_CHECK = 720;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_CHECK = 721;
inline constexpr std::int32_t QT_STSS_ENTRIES_ABSENCE = 722;
// Entries of stss are sample numbers, counted from 1 and in rising order by the format.
inline constexpr std::int32_t QT_STSS_ENTRIES_CHECK = 723;
// In stsz a default size other than 0 applies to all samples and no list follows; a default of 0
// means that the sizes are listed one by one, which is what 725 is about. This row is a Warning,
// 725 an Error.
inline constexpr std::int32_t QT_STSZ_DEFAULT_VALUE_CHECK = 724;
inline constexpr std::int32_t QT_STSZ_SAMPLE_SIZE_ENTRIES_CHECK = 725;
inline constexpr std::int32_t QT_STTS_ENTRIES_ABSENCE = 726;
// An stts entry is a sample count and a duration for each of those samples, and the products add
// up to the media's duration: 100 samples of 1001 and one of 500 give 100600.
inline constexpr std::int32_t QT_STTS_SAMPLE_COUNT_CHECK = 727;
// A Warning, where 727 is an Error. If every sample takes no time the stts total is 0, and then
// 605 accepts a media duration of 0.
inline constexpr std::int32_t QT_STTS_SAMPLE_DURATION_CHECK = 728;
// Sent for each tkhd whose ID another track has too, so two tracks with ID 2 give two findings and
// three give three.
inline constexpr std::int32_t QT_TKHD_TRACK_ID_CHECK = 729;

// Fragment, segment, duration and chunk overlap rules.
inline constexpr std::int32_t QT_MEHD_ABSENCE = 871;
// A trex holds the defaults that fragments use for one track. Its absence is an Error, while mehd,
// which also sits in mvex, has an Info row that starts disabled.
inline constexpr std::int32_t QT_TREX_ABSENCE = 872;
inline constexpr std::int32_t QT_TREX_TRACK_ID_CHECK = 873;
inline constexpr std::int32_t QT_TFRA_ABSENCE = 874;
// An mfro closes mfra and repeats its size, which lets a reader find mfra from the end of the
// file. Its absence is an Error; that of tfra, 874, is a Warning.
inline constexpr std::int32_t QT_MFRO_ABSENCE = 875;
inline constexpr std::int32_t QT_TFRA_TRACK_ID_CHECK = 876;
inline constexpr std::int32_t QT_TFRA_RESERVED_FIELD_CHECK = 877;
inline constexpr std::int32_t QT_MFHD_ABSENCE = 878;
// A moof without traf is a Warning, while a missing mfhd (878) or tfhd (880) is an Error.
inline constexpr std::int32_t QT_TRAF_ABSENCE = 879;
inline constexpr std::int32_t QT_TFHD_ABSENCE = 880;
// 881 to 883 concern a run of samples. A trun may leave out durations or sizes, which then come
// from tfhd or trex, so an absent value is not the same as a zero.
inline constexpr std::int32_t QT_TRUN_ZERO_SAMPLES_COUNT_CHECK = 881;
inline constexpr std::int32_t QT_TRUN_ZERO_SAMPLES_DURATION_CHECK = 882;
inline constexpr std::int32_t QT_TRUN_ZERO_SAMPLES_SIZE_CHECK = 883;
inline constexpr std::int32_t QT_SDTP_ZERO_SAMPLES_COUNT_CHECK = 884;
inline constexpr std::int32_t QT_SDTP_RESERVED_FIELD_CHECK = 885;
inline constexpr std::int32_t QT_SIDX_REFERENCE_ID_CHECK = 886;
// Durations in sidx are counted in this time scale, so 0 would leave those of 891 without a
// meaning.
inline constexpr std::int32_t QT_SIDX_TIME_SCALE_CHECK = 887;
inline constexpr std::int32_t QT_SIDX_RESERVED_CHECK = 888;
inline constexpr std::int32_t QT_SIDX_REFERENCE_COUNT_CHECK = 889;
inline constexpr std::int32_t QT_SIDX_REFERENCED_SIZE_CHECK = 890;
inline constexpr std::int32_t QT_SIDX_SUBSEGMENT_DURATION_CHECK = 891;
// In the format saiz has either a default sample info size other than 0 or a table of sizes. This
// number is for neither, 893 for both at once.
inline constexpr std::int32_t QT_SAIZ_NO_DEFAULT_AND_NO_SAMPLE_INFO_CHECK = 892;
inline constexpr std::int32_t QT_SAIZ_BOTH_DEFAULT_AND_SAMPLE_INFO_CHECK = 893;
inline constexpr std::int32_t QT_SAIZ_ZERO_SAMPLE_INFO_VALUE_CHECK = 894;
// The path in the message is that of the later moof, although the mdat is missing after the
// earlier one. Sent only for files treated as fragmented.
inline constexpr std::int32_t QT_MDAT_MISSING_FOR_MOOF = 895;
// An mdat before the first moof is exempt if the movie's own tables list samples. Without such
// samples it is sent, as is a second mdat after one moof.
inline constexpr std::int32_t QT_MOOF_MISSING_FOR_MDAT = 896;
// Shared by three messages: edits against header, samples against header, and a duration that
// cannot be checked. The row makes all three Warnings.
inline constexpr std::int32_t QT_TKHD_DURATION_CHECK = 897;
inline constexpr std::int32_t QT_TRAK_CHUNK_OVERLAP_CHECK = 898;

namespace qt_rows {
// Info lines of the run and the parser's facts keep their type; 730 cannot be
// re-graded or disabled; 871 starts disabled.
constexpr bool TypeFixed(std::int32_t id) {
  // The middle test covers a whole range, both ends included, so a number given later inside it
  // becomes fixed without any change here. The type itself is not tested: an Info row whose number
  // is not covered here can still be re-graded, and a new information line that has to stay Info
  // needs adding.
  return id == PROBE_START_VALIDATION || id == PROBE_LOADING_FILE || id == PROBE_UNLOADING_FILE ||
         id == PROBE_FINISH_VALIDATION ||
         (id >= QT_MOOV_ORDER_INDEX_INFO && id <= QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_INFO) ||
         id == QT_ATOM_WITH_ZERO_LENGTH_CHECK;
}
// Has to stay constexpr: the table built from it is read in the static_assert of
// TQuickTimeRules::Check.
constexpr TValidationSetting Row(std::int32_t id, std::string_view name, std::int32_t type) {
  // The fields are set by position, so their order has to match TValidationSetting. The fourth
  // says whether the row starts enabled, the last two whether its type can be changed and whether
  // it can be disabled. 871 gives false, true, true; the start validation line gives true, false,
  // true; the zero length check gives true, false, false.
  return TValidationSetting{id,   name, type,           id != QT_MEHD_ABSENCE,
                            name, 0,    !TypeFixed(id), id != QT_ATOM_WITH_ZERO_LENGTH_CHECK};
}
}  // namespace qt_rows

// The built-in rows, in the order the control object copies them into its list.
inline constexpr std::array<TValidationSetting, 214> kQuickTimeProbeSettings = {{
    qt_rows::Row(PROBE_START_VALIDATION, "Start validation information", REPORT_INFO),
    qt_rows::Row(PROBE_LOADING_FILE, "Loading file information", REPORT_INFO),
    qt_rows::Row(PROBE_UNLOADING_FILE, "Unloading file information", REPORT_INFO),
    qt_rows::Row(PROBE_LOADING_TIMEOUT, "Loading timeout", REPORT_ERROR),
    qt_rows::Row(PROBE_UNLOADING_TIMEOUT, "Unloading timeout", REPORT_ERROR),
    qt_rows::Row(PROBE_PLAY_TIMEOUT, "Play timeout", REPORT_ERROR),
    qt_rows::Row(PROBE_STOP_TIMEOUT, "Stop timeout", REPORT_ERROR),
    qt_rows::Row(PROBE_FINISH_VALIDATION, "Finish validation information", REPORT_INFO),
    qt_rows::Row(QT_BASE_ATOM_EXTENDED_SIZE_CHECK, "Base atom/box extended size check", REPORT_ERROR),
    qt_rows::Row(QT_CO64_COMPLETENESS, "co64 atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_DINF_COMPLETENESS, "dinf atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_HDLR_COMPLETENESS, "hdlr atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MDHD_COMPLETENESS, "mdhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MDIA_COMPLETENESS, "mdia atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MINF_COMPLETENESS, "minf atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MOOV_COMPLETENESS, "moov atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MVHD_COMPLETENESS, "mvhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SMHD_COMPLETENESS, "smhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STBL_COMPLETENESS, "stbl atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STCO_COMPLETENESS, "stco atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STSC_COMPLETENESS, "stsc atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STSD_COMPLETENESS, "stsd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STTS_COMPLETENESS, "stts atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STSZ_COMPLETENESS, "stsz atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TKHD_COMPLETENESS, "tkhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TRAK_COMPLETENESS, "trak atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_VMHD_COMPLETENESS, "vmhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_EDTS_COMPLETENESS, "edts atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ELST_COMPLETENESS, "elst atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_DREF_COMPLETENESS, "dref atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CTTS_COMPLETENESS, "ctts atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TREP_COMPLETENESS, "trep atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TENC_COMPLETENESS, "tenc atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SGPD_COMPLETENESS, "sgpd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SENC_COMPLETENESS, "senc atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_COMPLETENESS, "Sound descriptor atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_COMPLETENESS, "Timecode descriptor atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_COMPLETENESS, "Video descriptor atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ATOM_TYPE_READ_ON_END_OF_FILE_CHECK, "Atom/Box type read on end of file check", REPORT_ERROR),
    qt_rows::Row(QT_ATOM_COMPLETENESS_ON_END_OF_FILE_CHECK, "Atom/Box completeness on end of file check", REPORT_ERROR),
    qt_rows::Row(QT_MOOV_ORDER_INDEX_INFO, "moov atom/box order index information", REPORT_INFO),
    qt_rows::Row(QT_MDAT_ORDER_INDEX_INFO, "mdat atom/box order index information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_VERSION_INFO, "mvhd atom/box version information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_CREATION_TIME_INFO, "mvhd atom/box creation time information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_MODIFICATION_TIME_INFO, "mvhd atom/box modification time information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_TIME_SCALE_INFO, "mvhd atom/box time scale information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_DURATION_INFO, "mvhd atom/box duration information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_PREFERRED_RATE_INFO, "mvhd atom/box preferred rate information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_PREFERRED_VOLUME_INFO, "mvhd atom/box preferred volume information", REPORT_INFO),
    qt_rows::Row(QT_MVHD_TRACKS_COUNT_INFO, "mvhd atom/box tracks count information", REPORT_INFO),
    qt_rows::Row(QT_MEDIA_DURATION_INFO, "QT/MP4 media duration information", REPORT_INFO),
    qt_rows::Row(QT_HDLR_COMPONENT_SUBTYPE_INFO, "hdlr atom/box component subtype information", REPORT_INFO),
    qt_rows::Row(QT_HDLR_COMPONENT_MANUFACTURER_INFO, "hdlr atom/box component manufacturer information", REPORT_INFO),
    qt_rows::Row(QT_STSD_VIDEO_DESCRIPTORS_COUNT_INFO, "stsd atom/box video descriptors count information",
                 REPORT_INFO),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_DATA_FORMAT_INFO, "video descriptor data format information", REPORT_INFO),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_VENDOR_INFO, "video descriptor vendor information", REPORT_INFO),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_WIDTH_INFO, "video descriptor width information", REPORT_INFO),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_HEIGHT_INFO, "video descriptor height information", REPORT_INFO),
    qt_rows::Row(QT_STSD_SOUND_DESCRIPTORS_COUNT_INFO, "stsd atom/box sound descriptors count information",
                 REPORT_INFO),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_DATA_FORMAT_INFO, "sound descriptor data format information", REPORT_INFO),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_VENDOR_INFO, "sound descriptor vendor information", REPORT_INFO),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_INFO, "sound descriptor number of channels information",
                 REPORT_INFO),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_INFO, "sound descriptor sample size information", REPORT_INFO),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_SAMPLE_RATE_INFO, "sound descriptor sample rate information", REPORT_INFO),
    qt_rows::Row(QT_STSD_TIMECODE_DESCRIPTORS_COUNT_INFO, "stsd atom/box timecode descriptors count information",
                 REPORT_INFO),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_INFO, "timecode descriptor data format information", REPORT_INFO),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_TIME_SCALE_INFO, "timecode descriptor time scale information", REPORT_INFO),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_INFO, "timecode descriptor frame duration information",
                 REPORT_INFO),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_INFO, "timecode descriptor number of frames information",
                 REPORT_INFO),
    qt_rows::Row(QT_CO64_ENTRIES_ABSENCE, "co64 atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_CO64_ZERO_ENTRIES_PRESENCE, "co64 atom/box zero entries presence", REPORT_ERROR),
    qt_rows::Row(QT_MOOV_OR_CMOV_ABSENCE, "moov or cmov atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MVHD_ABSENCE, "mvhd atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MDHD_TIME_SCALE_CHECK, "mdhd atom/box time scale check", REPORT_ERROR),
    qt_rows::Row(QT_MDHD_DURATION_CHECK, "mdhd atom/box duration check", REPORT_ERROR),
    qt_rows::Row(QT_MINF_ABSENCE, "minf atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_HDLR_ABSENCE, "hdlr atom/box absence", REPORT_WARNING),
    qt_rows::Row(QT_TKHD_ABSENCE, "tkhd atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MDIA_ABSENCE, "mdia atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MDAT_ABSENCE, "mdat atom/box absence", REPORT_WARNING),
    qt_rows::Row(QT_TRAK_ABSENCE, "trak atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MEDIA_HEADER_ABSENCE, "Media header atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_STSD_ABSENCE, "stsd atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_STTS_ABSENCE, "stts atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_STSS_ABSENCE, "stss atom/box absence", REPORT_WARNING),
    qt_rows::Row(QT_STSC_ABSENCE, "stsc atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_STSZ_ABSENCE, "stsz atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_STCO_CO64_ABSENCE, "stco/co64 atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_MVHD_TIME_SCALE_CHECK, "mvhd atom/box TimeScale check", REPORT_ERROR),
    qt_rows::Row(QT_MVHD_DURATION_CHECK, "mvhd atom/box Duration check", REPORT_ERROR),
    qt_rows::Row(QT_MVHD_NEXT_TRACK_ID_CHECK, "mvhd atom/box NextTrackID check", REPORT_INFO),
    qt_rows::Row(QT_STCO_ENTRIES_ABSENCE, "stco atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_STCO_ZERO_CHUNK_OFFSET_ENTRIES_PRESENCE, "stco atom/box zero Chunk Offset entries presence",
                 REPORT_ERROR),
    qt_rows::Row(QT_STSC_ENTRIES_ABSENCE, "stsc atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_STSC_FIRST_CHUNK_CHECK, "stsc atom/box FirstChunk check", REPORT_ERROR),
    qt_rows::Row(QT_STSC_SAMPLES_PER_CHUNK_CHECK, "stsc atom/box Samples Per Chunk check", REPORT_ERROR),
    qt_rows::Row(QT_STSC_SAMPLE_DESCRIPTION_ID_CHECK, "stsc atom/box Sample Descriptoion ID check", REPORT_ERROR),
    qt_rows::Row(QT_STSD_ENTRIES_ABSENCE, "stsd atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_DATA_FORMAT_PRESENCE, "video descriptor data format presence", REPORT_ERROR),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_WIDTH_CHECK, "video descriptor width check", REPORT_ERROR),
    qt_rows::Row(QT_VIDEO_DESCRIPTOR_HEIGHT_CHECK, "video descriptor height check", REPORT_ERROR),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_DATA_FORMAT_PRESENCE, "sound descriptor data format presence", REPORT_ERROR),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_CHECK, "sound descriptor number of channels check",
                 REPORT_WARNING),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_CHECK, "sound descriptor sample size check", REPORT_WARNING),
    qt_rows::Row(QT_SOUND_DESCRIPTOR_SAMPLE_RATE_CHECK, "sound descriptor sample rate check", REPORT_WARNING),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_PRESENCE, "timecode descriptor data format presence", REPORT_ERROR),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_TIME_SCALE_CHECK, "timecode descriptor time scale check", REPORT_ERROR),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_CHECK, "timecode descriptor frame duration check", REPORT_ERROR),
    qt_rows::Row(QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_CHECK, "timecode descriptor number of frames check",
                 REPORT_ERROR),
    qt_rows::Row(QT_STSS_ENTRIES_ABSENCE, "stss atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_STSS_ENTRIES_CHECK, "stss atom/box entries check", REPORT_ERROR),
    qt_rows::Row(QT_STSZ_DEFAULT_VALUE_CHECK, "stsz atom/box default value check", REPORT_WARNING),
    qt_rows::Row(QT_STSZ_SAMPLE_SIZE_ENTRIES_CHECK, "stsz atom/box sample size entries check", REPORT_ERROR),
    qt_rows::Row(QT_STTS_ENTRIES_ABSENCE, "stts atom/box entries absence", REPORT_ERROR),
    qt_rows::Row(QT_STTS_SAMPLE_COUNT_CHECK, "stts atom/box sample count check", REPORT_ERROR),
    qt_rows::Row(QT_STTS_SAMPLE_DURATION_CHECK, "stts atom/box sample duration check", REPORT_WARNING),
    qt_rows::Row(QT_TKHD_TRACK_ID_CHECK, "tkhd atom/box TrackID check", REPORT_ERROR),
    qt_rows::Row(QT_ATOM_WITH_ZERO_LENGTH_CHECK, "Atom/Box with zero length check", REPORT_ERROR),
    qt_rows::Row(QT_MEHD_COMPLETENESS, "mehd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SSIX_COMPLETENESS, "ssix atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TREX_COMPLETENESS, "trex atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TFRA_COMPLETENESS, "tfra atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MFRO_COMPLETENESS, "mfro atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MFHD_COMPLETENESS, "mfhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TRUN_COMPLETENESS, "trun atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SDTP_COMPLETENESS, "sdtp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SBGP_COMPLETENESS, "sbgp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TFDT_COMPLETENESS, "tfdt atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_COMPLETENESS, "sidx atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SAIO_COMPLETENESS, "saio atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SAIZ_COMPLETENESS, "saiz atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ABST_COMPLETENESS, "abst atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ADAF_COMPLETENESS, "adaf atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AEIB_COMPLETENESS, "aeib atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AFRA_COMPLETENESS, "afra atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AFRT_COMPLETENESS, "afrt atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AMHP_COMPLETENESS, "amhp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AMTO_COMPLETENESS, "amto atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_AUTH_COMPLETENESS, "auth atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_BTRT_COMPLETENESS, "btrt atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CLAP_COMPLETENESS, "clap atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CLEF_COMPLETENESS, "clef atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_COLR_COMPLETENESS, "colr atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CPRT_COMPLETENESS, "cprt atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_DSCP_COMPLETENESS, "dscp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ENOF_COMPLETENESS, "enof atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ESDS_COMPLETENESS, "esds atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_FIEL_COMPLETENESS, "fiel atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_FLXS_COMPLETENESS, "flxs atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_FRMA_COMPLETENESS, "frma atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_HMHD_COMPLETENESS, "hmhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MFRA_COMPLETENESS, "mfra atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MOOF_COMPLETENESS, "moof atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MVEX_COMPLETENESS, "mvex atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_NMHD_COMPLETENESS, "nmhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_PASP_COMPLETENESS, "pasp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_PDIN_COMPLETENESS, "pdin atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_PRFT_COMPLETENESS, "prft atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_PROF_COMPLETENESS, "prof atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SCHM_COMPLETENESS, "schm atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SINF_COMPLETENESS, "sinf atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_SNRO_COMPLETENESS, "snro atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_STYP_COMPLETENESS, "styp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TAPT_COMPLETENESS, "tapt atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TFHD_COMPLETENESS, "tfhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TIMS_COMPLETENESS, "tims atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TITL_COMPLETENESS, "titl atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TRAF_COMPLETENESS, "traf atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TSRO_COMPLETENESS, "tsro atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_UUID_COMPLETENESS, "uuid atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_WAVE_COMPLETENESS, "wave atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CHAN_COMPLETENESS, "chan atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CSLG_COMPLETENESS, "cslg atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_CTAB_COMPLETENESS, "ctab atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_FTAB_COMPLETENESS, "ftab atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_FTYP_COMPLETENESS, "ftyp atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_GMHD_COMPLETENESS, "gmhd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_GMIN_COMPLETENESS, "gmin atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_ILST_COMPLETENESS, "ilst atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_LOAD_COMPLETENESS, "load atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_NAME_COMPLETENESS, "name atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_PNOT_COMPLETENESS, "pnot atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TCMI_COMPLETENESS, "tcmi atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_TMCD_COMPLETENESS, "tmcd atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_UDTA_COMPLETENESS, "udta atom/box completeness", REPORT_ERROR),
    qt_rows::Row(QT_MEHD_VERSION_CHECK, "mehd atom/box version check", REPORT_ERROR),
    qt_rows::Row(QT_MEHD_ABSENCE, "mehd atom/box absence", REPORT_INFO),
    qt_rows::Row(QT_TREX_ABSENCE, "trex atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_TREX_TRACK_ID_CHECK, "trex atom/box track ID check", REPORT_ERROR),
    qt_rows::Row(QT_TFRA_ABSENCE, "tfra atom/box absence", REPORT_WARNING),
    qt_rows::Row(QT_MFRO_ABSENCE, "mfro atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_TFRA_TRACK_ID_CHECK, "tfra atom/box track ID check", REPORT_ERROR),
    qt_rows::Row(QT_TFRA_RESERVED_FIELD_CHECK, "tfra atom/box reserved field check", REPORT_ERROR),
    qt_rows::Row(QT_MFHD_ABSENCE, "mfhd atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_TRAF_ABSENCE, "traf atom/box absence", REPORT_WARNING),
    qt_rows::Row(QT_TFHD_ABSENCE, "tfhd atom/box absence", REPORT_ERROR),
    qt_rows::Row(QT_TRUN_ZERO_SAMPLES_COUNT_CHECK, "trun atom/box zero samples count check", REPORT_ERROR),
    qt_rows::Row(QT_TRUN_ZERO_SAMPLES_DURATION_CHECK, "trun atom/box zero samples duration check", REPORT_ERROR),
    qt_rows::Row(QT_TRUN_ZERO_SAMPLES_SIZE_CHECK, "trun atom/box zero samples size check", REPORT_ERROR),
    qt_rows::Row(QT_SDTP_ZERO_SAMPLES_COUNT_CHECK, "sdtp atom/box zero samples count check", REPORT_ERROR),
    qt_rows::Row(QT_SDTP_RESERVED_FIELD_CHECK, "sdtp atom/box reserved field check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_REFERENCE_ID_CHECK, "sidx atom/box reference ID check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_TIME_SCALE_CHECK, "sidx atom/box time scale check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_RESERVED_CHECK, "sidx atom/box reserved check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_REFERENCE_COUNT_CHECK, "sidx atom/box reference count check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_REFERENCED_SIZE_CHECK, "sidx atom/box referenced size check", REPORT_ERROR),
    qt_rows::Row(QT_SIDX_SUBSEGMENT_DURATION_CHECK, "sidx atom/box subsegment duration check", REPORT_ERROR),
    qt_rows::Row(QT_SAIZ_NO_DEFAULT_AND_NO_SAMPLE_INFO_CHECK, "saiz atom/box no default and no sample info check",
                 REPORT_ERROR),
    qt_rows::Row(QT_SAIZ_BOTH_DEFAULT_AND_SAMPLE_INFO_CHECK, "saiz atom/box both default and sample info check",
                 REPORT_ERROR),
    qt_rows::Row(QT_SAIZ_ZERO_SAMPLE_INFO_VALUE_CHECK, "saiz atom/box zero sample info value check", REPORT_ERROR),
    qt_rows::Row(QT_MDAT_MISSING_FOR_MOOF, "mdat atom/box missing for moof atom/box", REPORT_ERROR),
    qt_rows::Row(QT_MOOF_MISSING_FOR_MDAT, "moof atom/box missing for mdat atom/box", REPORT_ERROR),
    qt_rows::Row(QT_TKHD_DURATION_CHECK, "tkhd atom/box duration check", REPORT_WARNING),
    qt_rows::Row(QT_TRAK_CHUNK_OVERLAP_CHECK, "trak atom/box chunk overlap check", REPORT_ERROR),
}};

// The built-in row of a check number, or nullptr.
constexpr const TValidationSetting* FindQuickTimeProbeSetting(std::int32_t id) {
  // Points into the constant table itself, so the result lasts as long as the program and shows
  // the built-in values, not a change made to the control object's own list.
  return FindSettingRow(kQuickTimeProbeSettings, id);
}
// Check tests this in a static_assert, so a rule that sends a number without a row fails to build
// instead of reporting under a default type.
constexpr bool HasQuickTimeProbeRow(std::int32_t id) { return HasSettingRow(kQuickTimeProbeSettings, id); }
// The type the built-in row gives a check (Error for a number without a row).
constexpr std::int32_t QuickTimeProbeCheckType(std::int32_t id) {
  // For Check the Error fallback cannot come into play, since its static_assert has already
  // refused a number without a row. A caller at run time can meet it: the unused 705 gives Error,
  // while 610 gives the Warning of its row.
  return SettingRowType(kQuickTimeProbeSettings, id, REPORT_ERROR);
}

}  // namespace tessaly
