# The date line of vitrane's banner, in ctime form: "Mon Dec 14 09:45:30 2026".
s/^[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9][0-9]$/<DATE>/
