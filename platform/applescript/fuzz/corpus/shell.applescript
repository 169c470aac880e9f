do shell script "echo hi" with administrator privileges
do shell script "ls" without altering line endings
