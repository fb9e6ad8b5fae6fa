// The MP4/QuickTime structure rules; the pieces live in the files beside this one.
