/* The smallest program that holds a conversation of one line: reads one line from standard input
 * and writes one line to standard output. The baseline of bench/startup.sh. */
#include <stdio.h>

int main(void) {
  char line[16384];
  if (fgets(line, sizeof line, stdin) == NULL) return 1;
  fputs("{\"ok\":true}\n", stdout);
  return 0;
}
