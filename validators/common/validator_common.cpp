// The probes' shared library; its pieces live in the files beside this one.
