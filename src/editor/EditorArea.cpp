// Area entry point; the area's types live in their own files.
