%token NUM 1
%token PLUS 2
%token MINUS 3
%token MULT 4
%token LP 5
%token RP 6
%token SEMI 7
%left PLUS MINUS
%left MULT
%%
list : list stmt | ;
stmt : expr SEMI | error SEMI ;
expr : expr PLUS expr | expr MINUS expr | expr MULT expr | LP expr RP | NUM | MINUS expr %prec MULT ;
%%
