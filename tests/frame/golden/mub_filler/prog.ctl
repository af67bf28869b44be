L 7 here
S 41 ltr
