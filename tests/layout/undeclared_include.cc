// Compiled with the include path of the io library: its own header is found, and a header
// of lists/, a folder io does not link, is not.
#include "io/output_stream.h"
#include "lists/list_files.h"
