/*
 * tessel: FASTA sequence databases, sliding windows, composition and entropy.
 *
 * Usable from C and C++. Call order:
 *   tesselinit(); entropy_init(W);
 *   db = opendbase(name);
 *   while ((e = nextseq(db)) != NULL) {
 *     w = openwin(e, 0, W); enton(w);
 *     do { ... w->composition, w->statelist, w->entropy ... } while (shiftwin1(w));
 *     closewin(w); closeseq(e);
 *   }
 *   closedbase(db);
 * The entropies of every window of an entry in one call (the quick way; h has room for
 * e->length - W + 1 values):
 *     w = openwin(e, 0, W); enton(w); h[0] = w->entropy;
 *     windows = 1 + shiftwinn(w, e->length - W, h + 1);
 *
 * Not re-entrant: the letter tables, the directory settings, the entropy table, the
 * allocation record, the state lists kept for quick shifts (up to 32768 lists, about
 * 14 MB, for the life of the process) and the entropies kept for shiftwinn (up to 2 MB)
 * are process-wide; one thread at a time uses the library.
 *
 * The library ends the process itself on these conditions (callers cannot catch them):
 *   - database text that does not begin an entry with '>' (after white space):
 *     "Error reading fasta format - '>' not found.\n" on stderr, status 1;
 *   - a database that cannot be rewound by firstseq:
 *     "Error positioning file %s for firstseq.\n" on stderr, status 1;
 *   - tmalloc after 1000 tmalloc calls in the process: status 2, no message;
 *   - memory exhausted: "tessel: out of memory\n", status 1;
 *   - a sequence of 2^31 letters or more:
 *     "tessel: sequence of %s too long\n" (the entry's id), status 1.
 *
 * Contracts the library does not check:
 *   - an entry must not be read from, and a dbase not used, after closedbase;
 *   - a window points into its parent's text: close every window (innermost
 *     first) before its parent; use closewin for windows and closeseq for entries;
 *   - tfree only blocks from tmalloc; lower/upper only lengths within the text;
 *   - the state list and composition of a record are the library's (made by stateon and
 *     compon, kept up to date by shiftwin1): read them, do not write or replace them;
 *   - entropy reads a caller's state list up to its first 0, at most 21 counts.
 */
#ifndef TESSEL_H
#define TESSEL_H

#include <stdint.h>
#include <stdio.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One open database. */
typedef struct dbase {
  char *path;         /* the file name opened (owned); "-" for standard input */
  FILE *stream;       /* the open input stream */
  char *indexpath;    /* like path but under indexdir (owned); kept, never opened */
  int32_t rewindflag; /* 0 after opendbase; set it to make firstseq rewind */
} dbase;

/* One sequence entry (from readentry) or one window (from openwin/nextwin). */
typedef struct seqentry {
  struct dbase *db;        /* database the entry was read from (not owned); NULL for windows */
  char *id;                /* header text up to the first blank (owned); NULL for windows */
  char *name;              /* after the id, up to the first '-' or the line end; or NULL */
  char *organism;          /* after the '-', up to the first '|', else '#', else line end; or NULL */
  char *header;            /* whole header line with '>' and without line break; NULL for windows */
  char *text;              /* letters, NUL-terminated; a window points into its parent's text */
  int32_t start;           /* window: offset in the parent's text; entries: 0 */
  int32_t length;          /* number of letters in text (entry) or in the window */
  struct seqentry *parent; /* window: the record it was opened on; NULL for entries */
  struct seqentry *root;   /* window: the entry at the top of its parents; NULL for entries */
  void *reserved;          /* NULL; not used by the library */
  int32_t stop;            /* 1 when the entry's sequence holds '*' or '-'; 0 for windows */
  int32_t reserved1;       /* 0; not used by the library */
  int32_t reserved2;       /* 0; not used by the library */
  int32_t *statelist;      /* 21 counts: non-zero composition counts descending, then zeros; or NULL */
  double entropy;          /* Shannon entropy in bits of statelist; -2.0 until computed */
  int32_t *composition;    /* 20 counts by letter index (aaindex); or NULL */
  void *aux1;              /* NULL from the library; freed by closewin only */
  void *aux2;              /* NULL from the library; freed by closewin only */
} seqentry;

/* Letter tables, filled by tesselinit, from the letters "ACDEFGHIKLMNPQRSTVWY". */
extern int32_t aaindex[128]; /* letter index 0-19 (either case); 20 for anything else */
extern char aaflag[128];     /* 0 for the 20 letters (either case); 1 for anything else */
extern char aachar[20];      /* the letters in lower case, by index */

/* Known database names: opendbase opens these as blastdir followed by the name. */
extern const char *const blastdbs[];
extern const int32_t nblastdbs; /* 14 */

/* Directory settings, plain prefixes (end them with '/'). Read here, change with the
 * setters. Default for both: "./" (the current directory). */
extern const char *blastdir;
extern const char *indexdir;
/* Set blastdir / indexdir to a copy of dir (NULL restores the default "./"). */
void setblastdir(const char *dir);
void setindexdir(const char *dir);

/* Allocation record of tmalloc: addresses handed out (0 after tfree), and entries used. */
extern void *record_ptrs[1000];
extern int32_t rptr;

/* Declared for callers; the library itself does not use them. */
extern int32_t nabets, ntvecs, nsvecs, nsmats;
extern void *abets, *tvecs, *svecs, *smats;

/* Fill the letter tables; call before any other function (calling again is harmless). */
void tesselinit(void);
/* Open a database: "-" is standard input, a known name is looked for under blastdir,
 * anything else is a file name. NULL (silently) when it cannot be opened. */
dbase *opendbase(const char *name);
/* 1 when name is exactly one of blastdbs, else 0. */
int blastdb(const char *name);
/* Rewind first when rewindflag is set (clearing it), then the next entry as readentry. */
seqentry *firstseq(dbase *db);
/* The next entry, as readentry. */
seqentry *nextseq(dbase *db);
/* A new entry read from db, or NULL at the end of the data (or for a NULL db). */
seqentry *readentry(dbase *db);
/* Read the next header line into e (its db set): 1; at the end of the data 0, and e is freed. */
int readhdr(seqentry *e);
/* Read letters up to the next '>' or the end into e's text, length and stop flag; returns length. */
int readseq(seqentry *e);
/* Read through the next line break or to the end of the data; returns '\n' or EOF. */
int skipline(FILE *fp);
/* Free an entry (id, name, organism, header, state list, composition, text, record); NULL ok. */
void closeseq(seqentry *e);
/* Close the stream (standard input too) and free the dbase; NULL ok. */
void closedbase(dbase *db);

/* malloc, recorded in record_ptrs; the 1001st call of a process ends it with status 2. */
void *tmalloc(size_t size);
/* Clear p's first entry in record_ptrs (when there is one) and free p. */
void tfree(void *p);
/* Convert the first length characters of text in place. */
void lower(char *text, int length);
void upper(char *text, int length);
/* The smaller / larger of a and b (parenthesised: safe beside min/max macros). */
int(min)(int a, int b);
int(max)(int a, int b);
/* Index of the first c in text, or -1; searching for '\0' gives the text's length. */
int findchar(const char *text, char c);

/* A new window of length letters at start in parent (entry or window), with composition
 * and state list; NULL when start < 0, length < 0 or start + length > parent->length. */
seqentry *openwin(seqentry *parent, int start, int length);
/* A new window like w at w->start + shift on the same parent, or NULL when out of bounds;
 * w stays open. */
seqentry *nextwin(seqentry *w, int shift);
/* Move w one letter right, keeping composition, state list and (once computed) entropy;
 * 1 when moved, 0 when w already ends at its parent's end (w unchanged). */
int shiftwin1(seqentry *w);
/* Move w up to n letters right, as n calls of shiftwin1 would, stopping where shiftwin1 would
 * return 0; when entropies is not NULL, entropies[i] := w->entropy as it stands after the
 * (i+1)-th move (-2.0 each while w has no entropy: call enton first). Returns the number of
 * moves made: n, or fewer at the parent's end; 0 for n <= 0 or a NULL w. Composition, state
 * list and entropy end bit for bit as after that many shiftwin1 calls, and each stored
 * entropy is the one that shiftwin1 would have left at its place. entropies must have room
 * for n values (the caller's; the library keeps no pointer to it). */
int shiftwinn(seqentry *w, int n, double *entropies);
/* Free a window's state list, composition, aux1, aux2 and the record (not its text); NULL ok. */
void closewin(seqentry *w);
/* composition := a new array of letter counts over the record's text; returns it. */
int32_t *compon(seqentry *e);
/* compon when there is no composition; statelist := a new sorted list; returns it. */
int32_t *stateon(seqentry *e);
/* Build the entropy table for window length W (W < 0 is refused: no table afterwards). */
void entropy_init(int W);
/* Entropy in bits of a state list (counts up to the first 0, at most 21 entries read). */
double entropy(const int32_t *statelist);
/* stateon when there is no state list; entropy := entropy(statelist); returns it. */
double enton(seqentry *e);

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_H */
