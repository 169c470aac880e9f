tell application id "org.frestle.test.echo" to «event testecho» "x" «class kocl» 3
error "boom" number 42
copy (1, 2) to x
