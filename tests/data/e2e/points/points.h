* points.h: the point table's size and layout
NPTS    .set    4               ; points in the table
POINT   .struct
px      .word                   ; x coordinate
py      .word                   ; y coordinate
PTSIZE  .endstruct
