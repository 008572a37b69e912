/* tessel_dump: a C caller of the tessel library, for end-to-end cases.
 *
 * usage: tessel_dump [-b BLASTDIR] [-i INDEXDIR] [-w WIDTH] [-r] NAME
 *   Prints every entry of the database NAME ("-" for standard input); with -w, the
 *   entropy of each window of WIDTH letters along it; with -r, rewinds after the last
 *   entry and prints the first one again. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

static const char *or_none(const char *s) { return s ? s : "(none)"; }

static void print_entry(const seqentry *e) {
  printf("id=%s\nname=%s\norganism=%s\nheader=%s\nlength=%d stop=%d\ntext=%s\n", or_none(e->id),
         or_none(e->name), or_none(e->organism), or_none(e->header), e->length, e->stop, e->text);
}

static void print_windows(seqentry *e, int width) {
  seqentry *w = openwin(e, 0, width);
  if (!w) {
    printf("no window of %d\n", width);
    return;
  }
  enton(w);
  do {
    printf("%d %.6f", w->start, w->entropy);
    for (int i = 0; i < 21 && w->statelist[i] != 0; i++) printf(" %d", w->statelist[i]);
    printf("\n");
  } while (shiftwin1(w));
  closewin(w);
}

static int usage(void) {
  fprintf(stderr, "usage: tessel_dump [-b BLASTDIR] [-i INDEXDIR] [-w WIDTH] [-r] NAME\n");
  return 2;
}

int main(int argc, char **argv) {
  int width = -1, again = 0, i;
  tesselinit();
  for (i = 1; i < argc - 1; i++) {
    if (strcmp(argv[i], "-b") == 0) setblastdir(argv[++i]);
    else if (strcmp(argv[i], "-i") == 0) setindexdir(argv[++i]);
    else if (strcmp(argv[i], "-w") == 0) width = atoi(argv[++i]);
    else if (strcmp(argv[i], "-r") == 0) again = 1;
    else return usage();
  }
  if (i != argc - 1) return usage();
  if (width >= 0) entropy_init(width);

  dbase *db = opendbase(argv[i]);
  if (!db) {
    printf("cannot open %s\n", argv[i]);
    return 1;
  }
  printf("path=%s index=%s\n", db->path, db->indexpath);
  seqentry *e;
  while ((e = nextseq(db)) != NULL) {
    print_entry(e);
    if (width >= 0) print_windows(e, width);
    closeseq(e);
  }
  if (again) {
    db->rewindflag = 1;
    e = firstseq(db);
    printf("again: %s\n", e ? e->id : "(none)");
    closeseq(e);
  }
  closedbase(db);
  return 0;
}
