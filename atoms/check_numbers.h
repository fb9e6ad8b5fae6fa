/*
 * Fixes one distinct number for each kind of report, grouped by hundreds: the 200s for atoms, the
 * 300s for sample descriptors, the 400s for the end of the file, the 500s for facts and the 800s
 * for further boxes, with 730 standing alone. Each value is written out instead of counted up, so
 * adding or moving a line cannot shift another. As inline constants they can be included in many
 * sources without a definition elsewhere.
 */
#pragma once
#include <cstdint>

namespace tessaly {

// Check numbers of the reports that the atom readers and the file parser send.
// The structure probe's table has a row for each; stored settings refer to
// them, so they never change.

// A report with no check of its own (the row-less number 0).
inline constexpr std::int32_t QT_UNNUMBERED_REPORT = 0;

// Completeness of atoms as read.
inline constexpr std::int32_t QT_BASE_ATOM_EXTENDED_SIZE_CHECK = 201;
// Chunk offsets come in two atoms, and each has its own number: 202 for the 64-bit table, 212 for
// the 32-bit one.
inline constexpr std::int32_t QT_CO64_COMPLETENESS = 202;
// The container has a number apart from the atom it holds; that one is QT_DREF_COMPLETENESS, 223.
inline constexpr std::int32_t QT_DINF_COMPLETENESS = 203;
inline constexpr std::int32_t QT_HDLR_COMPLETENESS = 204;
inline constexpr std::int32_t QT_MDHD_COMPLETENESS = 205;
inline constexpr std::int32_t QT_MDIA_COMPLETENESS = 206;
inline constexpr std::int32_t QT_MINF_COMPLETENESS = 207;
inline constexpr std::int32_t QT_MOOV_COMPLETENESS = 208;
inline constexpr std::int32_t QT_MVHD_COMPLETENESS = 209;
inline constexpr std::int32_t QT_SMHD_COMPLETENESS = 210;
inline constexpr std::int32_t QT_STBL_COMPLETENESS = 211;
inline constexpr std::int32_t QT_STCO_COMPLETENESS = 212;
inline constexpr std::int32_t QT_STSC_COMPLETENESS = 213;
// Concerns the sample description atom itself. The descriptors in it report under 301 to 303, and
// facts about them under 514 to 529.
inline constexpr std::int32_t QT_STSD_COMPLETENESS = 214;
inline constexpr std::int32_t QT_STTS_COMPLETENESS = 215;
inline constexpr std::int32_t QT_STSZ_COMPLETENESS = 216;
// The run steps from 216 to 218; no constant here carries 217.
inline constexpr std::int32_t QT_TKHD_COMPLETENESS = 218;
inline constexpr std::int32_t QT_TRAK_COMPLETENESS = 219;
inline constexpr std::int32_t QT_VMHD_COMPLETENESS = 220;
// From here to 228 the names no longer follow the alphabet, so search by name or number, not by
// place.
inline constexpr std::int32_t QT_EDTS_COMPLETENESS = 221;
inline constexpr std::int32_t QT_ELST_COMPLETENESS = 222;
inline constexpr std::int32_t QT_DREF_COMPLETENESS = 223;
inline constexpr std::int32_t QT_CTTS_COMPLETENESS = 224;
inline constexpr std::int32_t QT_TREP_COMPLETENESS = 225;
inline constexpr std::int32_t QT_TENC_COMPLETENESS = 226;
inline constexpr std::int32_t QT_SGPD_COMPLETENESS = 227;
inline constexpr std::int32_t QT_SENC_COMPLETENESS = 228;

// Completeness of sample descriptors.
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_COMPLETENESS = 301;
// The descriptors stand in the order sound, timecode, video here, but video, sound, timecode in
// the facts from 514 on. One number cannot be derived from the other by an offset.
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_COMPLETENESS = 302;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_COMPLETENESS = 303;

// End of file while the parser reads the top level.
inline constexpr std::int32_t QT_ATOM_TYPE_READ_ON_END_OF_FILE_CHECK = 401;
// Kept apart from 401, so that an end of file met at an atom's type can be told from one that
// concerns the whole atom.
inline constexpr std::int32_t QT_ATOM_COMPLETENESS_ON_END_OF_FILE_CHECK = 402;

// Facts about the file, sent by the parser as Info.
inline constexpr std::int32_t QT_MOOV_ORDER_INDEX_INFO = 501;
inline constexpr std::int32_t QT_MDAT_ORDER_INDEX_INFO = 502;
// The movie header's facts run from 503 to 510; a report on its completeness uses 209 instead.
inline constexpr std::int32_t QT_MVHD_VERSION_INFO = 503;
inline constexpr std::int32_t QT_MVHD_CREATION_TIME_INFO = 504;
inline constexpr std::int32_t QT_MVHD_MODIFICATION_TIME_INFO = 505;
inline constexpr std::int32_t QT_MVHD_TIME_SCALE_INFO = 506;
inline constexpr std::int32_t QT_MVHD_DURATION_INFO = 507;
inline constexpr std::int32_t QT_MVHD_PREFERRED_RATE_INFO = 508;
inline constexpr std::int32_t QT_MVHD_PREFERRED_VOLUME_INFO = 509;
inline constexpr std::int32_t QT_MVHD_TRACKS_COUNT_INFO = 510;
inline constexpr std::int32_t QT_MEDIA_DURATION_INFO = 511;
inline constexpr std::int32_t QT_HDLR_COMPONENT_SUBTYPE_INFO = 512;
inline constexpr std::int32_t QT_HDLR_COMPONENT_MANUFACTURER_INFO = 513;
// Each of the three descriptor kinds opens with its count, followed by the fields of a single
// descriptor: 514 then 515 to 518 for video, 519 then 520 to 524 for sound, 525 then 526 to 529
// for timecode.
inline constexpr std::int32_t QT_STSD_VIDEO_DESCRIPTORS_COUNT_INFO = 514;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_DATA_FORMAT_INFO = 515;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_VENDOR_INFO = 516;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_WIDTH_INFO = 517;
inline constexpr std::int32_t QT_VIDEO_DESCRIPTOR_HEIGHT_INFO = 518;
// Start of the sound group. The data format and vendor facts recur from the video group under
// numbers of their own, so the number alone tells which kind of descriptor is meant.
inline constexpr std::int32_t QT_STSD_SOUND_DESCRIPTORS_COUNT_INFO = 519;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_DATA_FORMAT_INFO = 520;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_VENDOR_INFO = 521;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_INFO = 522;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_INFO = 523;
inline constexpr std::int32_t QT_SOUND_DESCRIPTOR_SAMPLE_RATE_INFO = 524;
// Start of the timecode group, which has no vendor fact; its last three numbers are about timing.
inline constexpr std::int32_t QT_STSD_TIMECODE_DESCRIPTORS_COUNT_INFO = 525;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_INFO = 526;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_TIME_SCALE_INFO = 527;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_INFO = 528;
inline constexpr std::int32_t QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_INFO = 529;

// An atom whose size is zero inside a container, or a 64-bit size that is not positive.
inline constexpr std::int32_t QT_ATOM_WITH_ZERO_LENGTH_CHECK = 730;

// Completeness of the newer boxes.
inline constexpr std::int32_t QT_MEHD_COMPLETENESS = 801;
inline constexpr std::int32_t QT_SSIX_COMPLETENESS = 802;
inline constexpr std::int32_t QT_TREX_COMPLETENESS = 803;
// The boxes of the random access index are split over the range: this one and 805 stand here,
// their container mfra at 834.
inline constexpr std::int32_t QT_TFRA_COMPLETENESS = 804;
inline constexpr std::int32_t QT_MFRO_COMPLETENESS = 805;
// Movie fragment boxes are scattered too: mfhd is 806 and trun 807, while the containers moof and
// traf are 835 and 850 and tfhd is 847.
inline constexpr std::int32_t QT_MFHD_COMPLETENESS = 806;
inline constexpr std::int32_t QT_TRUN_COMPLETENESS = 807;
inline constexpr std::int32_t QT_SDTP_COMPLETENESS = 808;
inline constexpr std::int32_t QT_SBGP_COMPLETENESS = 809;
inline constexpr std::int32_t QT_TFDT_COMPLETENESS = 810;
inline constexpr std::int32_t QT_SIDX_COMPLETENESS = 811;
inline constexpr std::int32_t QT_SAIO_COMPLETENESS = 812;
inline constexpr std::int32_t QT_SAIZ_COMPLETENESS = 813;
// The names run alphabetically from here to 853.
inline constexpr std::int32_t QT_ABST_COMPLETENESS = 814;
inline constexpr std::int32_t QT_ADAF_COMPLETENESS = 815;
inline constexpr std::int32_t QT_AEIB_COMPLETENESS = 816;
inline constexpr std::int32_t QT_AFRA_COMPLETENESS = 817;
inline constexpr std::int32_t QT_AFRT_COMPLETENESS = 818;
inline constexpr std::int32_t QT_AMHP_COMPLETENESS = 819;
inline constexpr std::int32_t QT_AMTO_COMPLETENESS = 820;
inline constexpr std::int32_t QT_AUTH_COMPLETENESS = 821;
inline constexpr std::int32_t QT_BTRT_COMPLETENESS = 822;
inline constexpr std::int32_t QT_CLAP_COMPLETENESS = 823;
inline constexpr std::int32_t QT_CLEF_COMPLETENESS = 824;
inline constexpr std::int32_t QT_COLR_COMPLETENESS = 825;
inline constexpr std::int32_t QT_CPRT_COMPLETENESS = 826;
inline constexpr std::int32_t QT_DSCP_COMPLETENESS = 827;
inline constexpr std::int32_t QT_ENOF_COMPLETENESS = 828;
inline constexpr std::int32_t QT_ESDS_COMPLETENESS = 829;
inline constexpr std::int32_t QT_FIEL_COMPLETENESS = 830;
inline constexpr std::int32_t QT_FLXS_COMPLETENESS = 831;
inline constexpr std::int32_t QT_FRMA_COMPLETENESS = 832;
inline constexpr std::int32_t QT_HMHD_COMPLETENESS = 833;
inline constexpr std::int32_t QT_MFRA_COMPLETENESS = 834;
inline constexpr std::int32_t QT_MOOF_COMPLETENESS = 835;
inline constexpr std::int32_t QT_MVEX_COMPLETENESS = 836;
inline constexpr std::int32_t QT_NMHD_COMPLETENESS = 837;
inline constexpr std::int32_t QT_PASP_COMPLETENESS = 838;
inline constexpr std::int32_t QT_PDIN_COMPLETENESS = 839;
inline constexpr std::int32_t QT_PRFT_COMPLETENESS = 840;
inline constexpr std::int32_t QT_PROF_COMPLETENESS = 841;
inline constexpr std::int32_t QT_SCHM_COMPLETENESS = 842;
inline constexpr std::int32_t QT_SINF_COMPLETENESS = 843;
inline constexpr std::int32_t QT_SNRO_COMPLETENESS = 844;
inline constexpr std::int32_t QT_STYP_COMPLETENESS = 845;
inline constexpr std::int32_t QT_TAPT_COMPLETENESS = 846;
inline constexpr std::int32_t QT_TFHD_COMPLETENESS = 847;
inline constexpr std::int32_t QT_TIMS_COMPLETENESS = 848;
inline constexpr std::int32_t QT_TITL_COMPLETENESS = 849;
inline constexpr std::int32_t QT_TRAF_COMPLETENESS = 850;
inline constexpr std::int32_t QT_TSRO_COMPLETENESS = 851;
inline constexpr std::int32_t QT_UUID_COMPLETENESS = 852;
inline constexpr std::int32_t QT_WAVE_COMPLETENESS = 853;
// A second alphabetical run starts here and ends at 867, so a name missing from the first run may
// be in this one.
inline constexpr std::int32_t QT_CHAN_COMPLETENESS = 854;
inline constexpr std::int32_t QT_CSLG_COMPLETENESS = 855;
inline constexpr std::int32_t QT_CTAB_COMPLETENESS = 856;
inline constexpr std::int32_t QT_FTAB_COMPLETENESS = 857;
// The related styp box is not next to it but at 845.
inline constexpr std::int32_t QT_FTYP_COMPLETENESS = 858;
inline constexpr std::int32_t QT_GMHD_COMPLETENESS = 859;
inline constexpr std::int32_t QT_GMIN_COMPLETENESS = 860;
inline constexpr std::int32_t QT_ILST_COMPLETENESS = 861;
inline constexpr std::int32_t QT_LOAD_COMPLETENESS = 862;
inline constexpr std::int32_t QT_NAME_COMPLETENESS = 863;
inline constexpr std::int32_t QT_PNOT_COMPLETENESS = 864;
inline constexpr std::int32_t QT_TCMI_COMPLETENESS = 865;
// Not the timecode sample descriptor, whose completeness is reported as 302.
inline constexpr std::int32_t QT_TMCD_COMPLETENESS = 866;
inline constexpr std::int32_t QT_UDTA_COMPLETENESS = 867;

// mehd with an unknown version.
inline constexpr std::int32_t QT_MEHD_VERSION_CHECK = 870;

}  // namespace tessaly
